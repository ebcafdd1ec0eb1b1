#include "controller/views/PropertiesView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controller/views/ControlId.h"

namespace qv::controller {

PropertiesView::PropertiesView(CPropertiesDlg& model, MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), m_model(model), m_boxes(boxes) {
  setWindowTitle(QStringLiteral("Properties"));
  setObjectName(QStringLiteral("148"));

  // The batch folder and the action mode are carried but never shown.
  auto* batchLabel = new QLabel(QStringLiteral("Batch Folder :"), this);
  m_batchFolder = new QComboBox(this);
  SetControlId(m_batchFolder, kIdcBatchFolder);
  m_batchFolder->setEditable(true);
  auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
  SetControlId(browse, kIdcBrowse);
  auto* actionLabel = new QLabel(QStringLiteral("Action Mode"), this);
  m_actionMode = new QComboBox(this);
  SetControlId(m_actionMode, kIdcActionMode);
  m_actionMode->addItems({QStringLiteral("Real-Time Encodeing"), QStringLiteral("Off-Line Encodeing")});
  for (QWidget* hidden : {static_cast<QWidget*>(batchLabel), static_cast<QWidget*>(m_batchFolder),
                          static_cast<QWidget*>(browse), static_cast<QWidget*>(actionLabel),
                          static_cast<QWidget*>(m_actionMode)}) {
    hidden->hide();
  }

  auto* files = new QGroupBox(QStringLiteral("Video File"), this);
  m_extension = new QComboBox(files);
  SetControlId(m_extension, kIdcExtension);
  m_extension->setEditable(true);
  m_extension->setInsertPolicy(QComboBox::NoInsert);
  for (const char* e : kPropertiesExtensions) m_extension->addItem(QString::fromLatin1(e));
  m_extension->lineEdit()->setMaxLength(16);
  m_split = new QCheckBox(QStringLiteral("Allow VOB file over 1GByte"), files);
  SetControlId(m_split, kIdcAllowVobOver1G);
  auto* filesLayout = new QVBoxLayout(files);
  auto* extensionRow = new QHBoxLayout;
  extensionRow->addWidget(new QLabel(QStringLiteral("Default Extension :"), files));
  extensionRow->addWidget(m_extension, 1);
  filesLayout->addLayout(extensionRow);
  filesLayout->addWidget(m_split);

  auto* signal = new QGroupBox(QStringLiteral("Video Signal"), this);
  m_ntsc = new QRadioButton(QStringLiteral("NTSC"), signal);
  SetControlId(m_ntsc, kIdcNtsc);
  m_pal = new QRadioButton(QStringLiteral("PAL"), signal);
  SetControlId(m_pal, kIdcPal);
  auto* standards = new QButtonGroup(this);
  standards->addButton(m_ntsc, 0);
  standards->addButton(m_pal, 1);
  auto* signalLayout = new QHBoxLayout(signal);
  signalLayout->addWidget(m_ntsc);
  signalLayout->addWidget(m_pal);
  signalLayout->addStretch();

  m_ac3 = new QCheckBox(QStringLiteral("Embed Time-Code in the Dolby Digital file."), this);
  SetControlId(m_ac3, kIdcAc3TimeCode);
  m_vtr = new QCheckBox(QStringLiteral("VTR Control"), this);
  SetControlId(m_vtr, kIdcVtrControl);

  auto* information = new QGroupBox(QStringLiteral("Information File ( Available for TS only )"), this);
  m_info = new QCheckBox(QStringLiteral("Save Encoding Information File"), information);
  SetControlId(m_info, kIdcInfoFile);
  (new QVBoxLayout(information))->addWidget(m_info);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(files);
  layout->addWidget(signal);
  layout->addWidget(m_ac3);
  layout->addWidget(m_vtr);
  layout->addWidget(information);
  layout->addWidget(buttons);

  // Initialisation: the batch folder heads its list; the controls take the fields.
  m_model.OnInitDialog();
  m_batchFolder->insertItem(0, QString::fromStdString(m_model.batchFolder));
  m_batchFolder->setCurrentIndex(0);
  m_pal->setVisible(m_model.PalVisible());
  m_ac3->setVisible(m_model.Ac3TimeCodeVisible());
  m_vtr->setChecked(m_model.isVtrControl != 0);
  m_actionMode->setCurrentIndex(static_cast<int>(m_model.actionMode));
  m_extension->setEditText(QString::fromStdString(m_model.videoExtension));
  m_split->setChecked(m_model.isAllowVobOver1G != 0);
  (m_model.videoStandard == 1 ? m_pal : m_ntsc)->setChecked(true);
  m_ac3->setChecked(m_model.isAc3TimeCode != 0);
  m_info->setChecked(m_model.isInfoFile != 0);

  connect(m_extension->lineEdit(), &QLineEdit::textEdited, this, &PropertiesView::OnEditExtension);
  connect(m_extension, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // A choice from the list is an edit of the text as well.
    if (text != QString::fromStdString(m_model.videoExtension)) OnEditExtension(text);
  });
  connect(m_split, &QCheckBox::clicked, this, [this] { SaveControls(); });
}

void PropertiesView::OnEditExtension(const QString& text) {
  const std::string kept = m_model.OnEditExtension(text.toStdString(), m_boxes);
  if (kept != text.toStdString()) {
    const QSignalBlocker block(m_extension);
    m_extension->setEditText(QString::fromStdString(kept));
  }
}

void PropertiesView::SaveControls() {
  m_model.isVtrControl = m_vtr->isChecked();
  m_model.batchFolder = m_batchFolder->currentText().toStdString();
  m_model.actionMode = static_cast<uint32_t>(std::max(0, m_actionMode->currentIndex()));
  m_model.isAllowVobOver1G = m_split->isChecked();
  m_model.videoStandard = m_pal->isChecked() ? 1 : 0;
  m_model.isAc3TimeCode = m_ac3->isChecked();
  m_model.isInfoFile = m_info->isChecked();
}

void PropertiesView::done(int result) {
  SaveControls();
  m_model.OnDestroy();
  QDialog::done(result);
}

}  // namespace qv::controller

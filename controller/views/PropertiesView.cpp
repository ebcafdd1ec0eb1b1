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

namespace qv::controller {

PropertiesView::PropertiesView(CPropertiesDlg& model, QWidget* parent) : ModelDialog(model, parent), m_model(model) {
  // The batch folder and the action mode are carried but never shown.
  auto* batchLabel = new QLabel(QStringLiteral("Batch Folder :"), this);
  auto* batchFolder = new QComboBox(this);
  batchFolder->setEditable(true);
  auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
  auto* actionLabel = new QLabel(QStringLiteral("Action Mode"), this);
  auto* actionMode = new QComboBox(this);

  auto* files = new QGroupBox(QStringLiteral("Video File"), this);
  m_extension = new QComboBox(files);
  m_extension->setEditable(true);
  m_extension->setInsertPolicy(QComboBox::NoInsert);
  m_extension->lineEdit()->setMaxLength(16);
  auto* split = new QCheckBox(QStringLiteral("Allow VOB file over 1GByte"), files);
  auto* filesLayout = new QVBoxLayout(files);
  auto* extensionRow = new QHBoxLayout;
  extensionRow->addWidget(new QLabel(QStringLiteral("Default Extension :"), files));
  extensionRow->addWidget(m_extension, 1);
  filesLayout->addLayout(extensionRow);
  filesLayout->addWidget(split);

  auto* signal = new QGroupBox(QStringLiteral("Video Signal"), this);
  auto* ntsc = new QRadioButton(QStringLiteral("NTSC"), signal);
  auto* pal = new QRadioButton(QStringLiteral("PAL"), signal);
  auto* signalLayout = new QHBoxLayout(signal);
  signalLayout->addWidget(ntsc);
  signalLayout->addWidget(pal);
  signalLayout->addStretch();

  auto* ac3 = new QCheckBox(QStringLiteral("Embed Time-Code in the Dolby Digital file."), this);
  auto* vtr = new QCheckBox(QStringLiteral("VTR Control"), this);
  auto* information = new QGroupBox(QStringLiteral("Information File ( Available for TS only )"), this);
  auto* info = new QCheckBox(QStringLiteral("Save Encoding Information File"), information);
  (new QVBoxLayout(information))->addWidget(info);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  auto* batchRow = new QHBoxLayout;
  batchRow->addWidget(batchLabel);
  batchRow->addWidget(batchFolder, 1);
  batchRow->addWidget(browse);
  batchRow->addWidget(actionLabel);
  batchRow->addWidget(actionMode);
  layout->addLayout(batchRow);
  layout->addWidget(files);
  layout->addWidget(signal);
  layout->addWidget(ac3);
  layout->addWidget(vtr);
  layout->addWidget(information);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  Bind(kIdcBatchFolder, batchFolder);
  BindState(kIdcBatchFolder, batchLabel);
  Bind(kIdcBrowse, browse);
  Bind(kIdcActionMode, actionMode);
  BindState(kIdcActionMode, actionLabel);
  Bind(kIdcExtension, m_extension);
  Bind(kIdcAllowVobOver1G, split);
  Bind(kIdcNtsc, ntsc);
  Bind(kIdcPal, pal);
  Bind(kIdcAc3TimeCode, ac3);
  Bind(kIdcVtrControl, vtr);
  Bind(kIdcInfoFile, info);

  // The extension box is edited as text: the model checks each edit and may give back the previous text.
  connect(m_extension->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    m_model.UserSetText(kIdcExtension, text.toStdString());
    ShowExtension();
  });
  connect(m_extension, &QComboBox::activated, this, [this] { ShowExtension(); });
}

void PropertiesView::showEvent(QShowEvent* event) {
  ShowExtension();
  ModelDialog::showEvent(event);
}

void PropertiesView::ShowExtension() {
  const QString text = QString::fromStdString(m_model.Control(kIdcExtension).text);
  if (m_extension->currentText() != text) {
    const QSignalBlocker block(m_extension);
    m_extension->setEditText(text);
  }
}

}  // namespace qv::controller

// The Qt attachment: a server on the GUI thread answers while that thread runs a modal dialog, from the dialog's
// own loop; the client is this test binary again.
#include "platform/ipc/qt/QtFdHook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>

#include "platform/ipc/PollLoop.h"
#include "platform/ipc/tests/DdePeers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace qv::ipc {
namespace {

class QtFdHookTest : public qv::test::RootedTest {};

TEST_F(QtFdHookTest, ServerAnswersInsideAModalDialog) {
  if (qv::test::ChildRole() == "client") {
    PollLoop loop;
    ScopedThreadHook hook(loop);
    test::TestClient client;
    const bool ok = client.Connect() && client.Request("ProductID") == "540" && client.Execute("Close dialog");
    qv::test::TellParent(ok ? "done" : "failed");
    ::_exit(0);
  }
  QtFdHook hook;
  test::TestServer server;
  ASSERT_TRUE(server.registered());
  QDialog dialog;
  int callbacksInModalLoop = 0, callbacks = 0;
  server.onCallback = [&](uint32_t type) {
    ++callbacks;
    EXPECT_EQ(QApplication::instance()->thread(), QThread::currentThread());
    if (QApplication::activeModalWidget() == &dialog) ++callbacksInModalLoop;
    if (type == XTYP_EXECUTE) dialog.accept();
  };
  // Only a guard: the dialog ends at the client's execute long before this.
  QTimer::singleShot(qv::test::kWaitLimit, &dialog, &QDialog::reject);
  // The client's connect waits until a loop of this thread serves it: the dialog's.
  auto child = qv::test::StartThisTestAs("client");
  EXPECT_EQ(QDialog::Accepted, dialog.exec());
  EXPECT_TRUE(child.WaitFor("done"));
  EXPECT_EQ(std::vector<std::string>{"Close dialog"}, server.executed());
  EXPECT_GE(callbacks, 4);  // connect, confirm, request, execute
  EXPECT_EQ(callbacks, callbacksInModalLoop);
}

}  // namespace
}  // namespace qv::ipc

// SPDX-License-Identifier: GPL-3.0-or-later
// The real desktop's boxes: the missing-file box is a plain OK box, the error box carries the
// error icon. A timer answers each box as a user would.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "setup/launcher_desktop.h"

namespace {

struct TBoxSeen {
    bool shown = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Runs show(), which must open a modal box; notes what the box looks like and presses its OK.
TBoxSeen AnswerBox(const std::function<void()>& show)
{
    TBoxSeen seen;
    const QDeadlineTimer deadline(30'000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&seen, &poll, &deadline] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (deadline.hasExpired())
                poll.stop();
            return;
        }
        poll.stop();
        seen = { true, box->windowTitle(), box->text(), box->icon(), box->standardButtons() };
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    show();
    return seen;
}

TEST(QtLauncherDesktop, MessageIsAnOkBoxWithoutIcon)
{
    TQtLauncherDesktop desktop;
    const TBoxSeen seen = AnswerBox([&desktop] {
        desktop.ShowMessage(
            QStringLiteral("Load system parameter fail"), QStringLiteral("Error Message"));
    });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, QStringLiteral("Error Message"));
    EXPECT_EQ(seen.text, QStringLiteral("Load system parameter fail"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(QtLauncherDesktop, ErrorBoxCarriesTheErrorIcon)
{
    TQtLauncherDesktop desktop;
    const TBoxSeen seen
        = AnswerBox([&desktop] { desktop.ShowError(QStringLiteral("Cannot load the picture")); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("Cannot load the picture"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

} // namespace

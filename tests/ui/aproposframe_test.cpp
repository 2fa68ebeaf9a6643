// The About page: its texts, and the hints and clicks of its links.
#include "ui/aproposframe.h"

#include "ui/linkedit.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace vidora {
namespace {

// The frame's three actions are replaced by lambdas that only record what they were asked to do,
// so no browser or mail program runs and each click leaves exactly one string to compare.
TEST(AproposFrame, TextsHintsAndLinks)
{
    QWidget window;
    window.resize(800, 1000);
    auto *frame = new TAproposFrame(&window);
    QStringList opened;
    // Returning true stands for a desktop that opened the link; the second test returns false to
    // bring up the box instead.
    frame->OpenUrl = [&](const QString &address) {
        opened << "url " + address;
        return true;
    };
    frame->SendMail = [&](const QString &address, const QString &subject, const QString &body) {
        // Subject and body are joined with '|', so the empty body of the contact mail shows as a
        // trailing '|', as in "About Vidora|" below.
        opened << "mail " + address + " " + subject + "|" + body;
        return true;
    };
    frame->OnCommandListClick = [&] { opened << QStringLiteral("commands"); };
    // The date fills a place in the text: it is expected in the "last update" sentence, and no '%'
    // may be left unfilled.
    frame->BuildAboutText(QStringLiteral("12/10/2026"));
    EXPECT_EQ(frame->FermerBtn->text(), QStringLiteral("Close"));
    EXPECT_EQ(frame->FermerBtn->toolTip(),
              QStringLiteral("Close the \"About\" window and go back to main window."));
    EXPECT_EQ(frame->rxApropos->font().family(), QStringLiteral("Arial"));
    window.show();
    frame->ShowFrame();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    // Room for the whole text, so that every link is on the screen.
    frame->resize(800, 1000);
    frame->rxApropos->setGeometry(0, 0, 780, 900);
    // Lets the layout and the text settle, so that cursorRect gives real positions before the
    // mouse is moved.
    QApplication::processEvents();

    TLinkEdit *edit = frame->rxApropos;
    const QString shown = edit->document()->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Vidora manages")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Its last update has been made on 12/10/2026.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Qt 6")));
    EXPECT_TRUE(shown.contains(QStringLiteral("libavcodec")));
    EXPECT_FALSE(shown.contains(QLatin1Char('%'))) << "every place of the text is filled";

    // Finds the first occurrence of the text and returns the point halfway between the cursor
    // edges after its first and second characters, at the line's middle height; edges at x 100 and
    // 108 give x 104. A point inside the second character stays inside the link rather than on its
    // border.
    const auto middleOf = [&](const QString &text) {
        const QTextCursor found = edit->document()->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor cursor(edit->document());
        cursor.setPosition(found.selectionStart() + 1);
        const QRect before = edit->cursorRect(cursor);
        cursor.setPosition(found.selectionStart() + 2);
        return QPoint((before.left() + edit->cursorRect(cursor).left()) / 2, before.center().y());
    };
    // One link: the words to point at, the hint expected while hovering, and the single record its
    // click should leave.
    struct Case
    {
        QString text;
        QString hint;
        QString opened;
    } cases[] = {
        {QStringLiteral("Qt 6"),
         QStringLiteral(
             "Click here to open the web page https://www.qt.io/ in your default web browser"),
         QStringLiteral("url https://www.qt.io/")},
        {QStringLiteral("the homepage"),
         QStringLiteral("Click here to open the web page ") + HomePageAddress +
             QStringLiteral(" in your default web browser"),
         QStringLiteral("url ") + HomePageAddress},
        {QStringLiteral("an e-mail"),
         QStringLiteral("Click here to send an e-mail to ") + kContactAddress,
         QStringLiteral("mail ") + kContactAddress + QStringLiteral(" About Vidora|")},
        {QStringLiteral("To display the list"),
         QStringLiteral("Display or hide the list of commands and shortcuts"),
         QStringLiteral("commands")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        // Cleared each round, so only this link's click is compared.
        opened.clear();
        const QPoint at = middleOf(row.text);
        QTest::mouseMove(edit->viewport(), at);
        EXPECT_EQ(edit->viewport()->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(edit->CurrentHint(), row.hint);
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, at);
        // Exactly one record: hovering added nothing, and the click opened one thing.
        EXPECT_EQ(opened, QStringList{row.opened});
    }
    frame->HideFrame();
    EXPECT_FALSE(frame->isVisible());
}

// A desktop with nothing to open a link with: a box names the page or the
// mail, where nothing else would show on the screen.
TEST(AproposFrame, ALinkTheDesktopCannotOpenIsNamedInABox)
{
    QWidget window;
    auto *frame = new TAproposFrame(&window);
    // Both actions report failure, as a desktop with no browser or mail program would.
    frame->OpenUrl = [](const QString &) { return false; };
    frame->SendMail = [](const QString &, const QString &, const QString &) { return false; };
    const struct
    {
        std::function<void()> click;
        QString said;
    } cases[] = {
        {[&] { frame->rxAproposUrlClick(HomePageAddress); },
         QStringLiteral("Nothing on this desktop could open the page ") + HomePageAddress +
             QStringLiteral(".")},
        {[&] { frame->rxAproposMailClick(kContactAddress); },
         QStringLiteral("Nothing on this desktop could open a new e-mail to ") + kContactAddress +
             QStringLiteral(".")},
    };
    QString said;
    // `said` is cleared each round, so a text read in the previous case cannot pass this one.
    for (const auto &c : cases) {
        said.clear();
        // The click is expected to block while the box is open; this zero-delay timer runs inside
        // that wait, reads the active modal box's text and accepts it so the click returns. When
        // no box shows, `said` stays empty and the comparison fails.
        QTimer::singleShot(0, frame, [&said] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            said = box->text();
            box->accept();
        });
        c.click();
        EXPECT_EQ(said, c.said);
    }
}

} // namespace
} // namespace vidora

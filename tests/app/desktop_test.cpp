// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/desktop_setup.h"
#include "entry_dialog/entry_dialog.h"
#include "entry_dialog/help_dialog.h"
#include "main_window/category_grid.h"
#include "main_window/link_label.h"
#include "platform/qt_platform.h"
#include "support/window_fixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

// Texts in failure messages, found by argument-dependent lookup.
inline std::ostream& operator<<(std::ostream& out, const QString& text)
{
    return out << text.toStdString();
}

namespace {

QString withoutAccelerator(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

bool cloneInstalled()
{
    return QFileInfo::exists(QDir(desktop_setup::tahomaCloneFolder).filePath(QStringLiteral("tahoma.ttf")));
}

// Both windows as the program makes them, on a catalogue with the shipped language file, after the program's
// desktop set-up.
class DesktopTest : public WindowFixture
{
protected:
    DesktopTest()
    {
        desktop_setup::loadDesignedFont();
        desktop_setup::installQtTranslation(*qApp);
        desktop_setup::installAccessibleRoles();
        QApplication::setWindowIcon(desktop_setup::programIcon());
        folder.installShippedLanguage();
    }

    TRogzites& startBoth()
    {
        TFoablak& main = start();
        auto* dialog = new TRogzites(main.editState(), &main);
        main.setEntryDialog(dialog);
        return *dialog;
    }

    // The width a control's parent gives it; the pages of a page control are as wide as its page area, whether
    // or not they have been shown yet.
    static int room(QWidget* control)
    {
        QWidget* parent = control->parentWidget();
        if (auto* pages = qobject_cast<QStackedWidget*>(parent->parentWidget()))
            return pages->width();
        return parent->width();
    }

    static QString accessibleName(QWidget* widget)
    {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QString();
    }

    // Every control of a window that the keyboard reaches, popups of its drop-downs left out.
    static QList<QWidget*> focusable(QWidget* window)
    {
        QList<QWidget*> controls;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (widget->window() == window && widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy())
                controls << widget;
        }
        return controls;
    }
};

TEST_F(DesktopTest, qtsOwnBoxesAndOpenDialogSpeakHungarian)
{
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_hu.qm")))
        GTEST_SKIP() << "Qt's Hungarian translation is not installed";
    QStringList captions;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        for (QAbstractButton* button : box->buttons())
            captions << withoutAccelerator(button->text());
        box->button(QMessageBox::No)->click();
    });
    platform::QtPrompts prompts;
    EXPECT_EQ(prompts.confirm(QStringLiteral("Nem nyitottál meg file-t. Megnyitsz egyet?")), platform::Answer::No);
    captions.sort();
    EXPECT_EQ(captions, QStringList({"Igen", "Nem"}));

    QString ok;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        ok = withoutAccelerator(box->buttons().value(0)->text());
        box->accept();
    });
    prompts.information(QStringLiteral("Nincs kijelölve előadó és album!"));
    EXPECT_EQ(ok, QStringLiteral("OK"));

    // Qt's own open dialog: its buttons and its folder caption.
    QStringList dialogTexts;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
            dialogTexts << withoutAccelerator(button->text());
        dialogTexts << dialog->labelText(QFileDialog::LookIn);
        dialog->reject();
    });
    platform::QtFileChooser chooser;
    chooser.chooseFile(folder.file(QStringLiteral("lista.tnx")), OpenDialog::filter, {});
    EXPECT_FALSE(dialogTexts.contains(QStringLiteral("Cancel"))) << dialogTexts.join('|');
    EXPECT_FALSE(dialogTexts.contains(QStringLiteral("Open"))) << dialogTexts.join('|');
    EXPECT_FALSE(dialogTexts.contains(QStringLiteral("Look in:"))) << dialogTexts.join('|');
}

// The open dialog also takes a server catalogue's address: typed as the name, or picked from those offered;
// a cancel gives back where it started, an address too. Whatever the dialog is given back, the keys went to the
// dialog's own name field, as the user types them.
TEST_F(DesktopTest, theOpenDialogTakesAServerAddressTypedOrPicked)
{
    const QString remembered = QStringLiteral("postgresql://anna@nas.local/gyujtemeny");
    const QString typed = QStringLiteral("postgresql://anna:titok@nas.local:5433/masik?sslmode=require");
    struct Case
    {
        const char* what;
        QString startAt;
        std::function<void(QFileDialog*)> user;
        QString expected;
    };
    const auto nameField = [](QFileDialog* dialog) { return dialog->findChild<QLineEdit*>("fileNameEdit"); };
    const std::vector<Case> cases{
        {"typed", folder.file(QStringLiteral("lista.tnx")),
         [&](QFileDialog* dialog) {
             nameField(dialog)->clear();
             QTest::keyClicks(nameField(dialog), typed);
             QTest::keyClick(nameField(dialog), Qt::Key_Return);
         },
         typed},
        {"picked", folder.file(QStringLiteral("lista.tnx")),
         [&](QFileDialog* dialog) {
             auto* servers = dialog->findChild<QComboBox*>(QStringLiteral("szerverek"));
             ASSERT_TRUE(servers);
             servers->setFocus();
             QTest::keyClick(servers, Qt::Key_Down);
             EXPECT_EQ(nameField(dialog)->text(), remembered);
             QTest::keyClick(nameField(dialog), Qt::Key_Return);
         },
         remembered},
        {"started at an address, cancelled", remembered,
         [&](QFileDialog* dialog) {
             EXPECT_EQ(nameField(dialog)->text(), remembered);
             QTest::keyClick(dialog, Qt::Key_Escape);
         },
         remembered},
        {"started at an address, a file chosen", remembered,
         [&](QFileDialog* dialog) {
             // Set at once: typed key by key, the name field's completion would take the first Return.
             nameField(dialog)->setText(folder.file(QStringLiteral("lista.tnx")));
             QTest::keyClick(nameField(dialog), Qt::Key_Return);
         },
         folder.file(QStringLiteral("lista.tnx"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(nameField(dialog));
            shown = true;
            c.user(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        platform::QtFileChooser chooser;
        EXPECT_EQ(chooser.chooseFile(c.startAt, OpenDialog::filter, {remembered}), c.expected);
        EXPECT_TRUE(shown);
    }
}

TEST_F(DesktopTest, theWindowsAreDrawnInTheTahomaCloneWhenItIsInstalled)
{
    if (!cloneInstalled())
        GTEST_SKIP() << "the Tahoma clone (fonts-wine) is not installed";
    EXPECT_TRUE(desktop_setup::loadDesignedFont());
    TRogzites& dialog = startBoth();
    EXPECT_EQ(QFontInfo(designedFont()).family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(QFontInfo(window().font()).family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(QFontInfo(dialog.font()).family(), QStringLiteral("Tahoma"));
    QFont bold = designedFont();
    bold.setBold(true);
    EXPECT_EQ(QFontInfo(bold).family(), QStringLiteral("Tahoma"));
    EXPECT_TRUE(QFontInfo(bold).bold()) << QFontInfo(bold).styleName();
    // The artist and album captions are drawn bold.
    QLabel* caption = window().findChild<QLabel*>(QStringLiteral("album_label"));
    EXPECT_TRUE(QFontInfo(caption->font()).bold())
        << QFontInfo(caption->font()).family() << " " << QFontInfo(caption->font()).styleName();
}

// A designed text fits its designed place when the font draws it no wider than the room the control leaves it.
TEST_F(DesktopTest, everyDesignedTextFitsItsPlaceInTheDesignedFont)
{
    if (!cloneInstalled())
        GTEST_SKIP() << "the Tahoma clone (fonts-wine) is not installed";
    TRogzites& dialog = startBoth();
    dialog.openForNewRows();
    Thang_felirat_help help(&window());
    QStringList cut;
    for (QWidget* window :
         {static_cast<QWidget*>(&window()), static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&help)}) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->window() != window || label->text().isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            const int advance = label->fontMetrics().horizontalAdvance(withoutAccelerator(label->text()));
            const QRect inParent = label->geometry();
            if (advance > label->contentsRect().width() || inParent.right() >= room(label))
                cut << QStringLiteral("%1 \"%2\": %3 px in %4 px at %5")
                           .arg(label->objectName(), label->text())
                           .arg(advance)
                           .arg(label->contentsRect().width())
                           .arg(inParent.x());
        }
        for (auto* link : window->findChildren<LinkLabel*>()) {
            const int advance = link->fontMetrics().horizontalAdvance(link->caption());
            if (link->geometry().x() + advance > window->width())
                cut << link->objectName() + QStringLiteral(" runs past the window's edge");
        }
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->window() != window)
                continue;
            const int margin = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            const int advance = button->fontMetrics().horizontalAdvance(withoutAccelerator(button->text()));
            if (advance + margin > button->width())
                cut << QStringLiteral("button %1: %2 px in %3 px")
                           .arg(button->objectName())
                           .arg(advance + margin)
                           .arg(button->width());
        }
        for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
            if (box->sizeHint().width() > box->width() || box->geometry().right() >= room(box))
                cut << QStringLiteral("check box %1: %2 px in %3 px")
                           .arg(box->objectName())
                           .arg(box->sizeHint().width())
                           .arg(box->width());
        }
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n');
}

TEST_F(DesktopTest, theHelpLinesShrinkToTheirPlaceInAWiderFont)
{
    QWidget owner;
    QFont wide(QStringLiteral("DejaVu Sans"));
    wide.setPixelSize(12);
    owner.setFont(wide);
    Thang_felirat_help help(&owner);
    for (int i = 1; i <= 4; ++i) {
        auto* line = help.findChild<QLabel*>(QStringLiteral("Label%1").arg(i));
        ASSERT_TRUE(line);
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width()) << line->text();
    }
}

TEST_F(DesktopTest, screenReadersFindAFrameADialogLinksAndANameForEveryControl)
{
    TRogzites& dialog = startBoth();
    dialog.openForNewRows();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window())->role(), QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&dialog)->role(), QAccessible::Dialog);
    for (const char* name : {"weblink", "email"}) {
        auto* link = window().findChild<LinkLabel*>(QString::fromLatin1(name));
        ASSERT_TRUE(link);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(link);
        EXPECT_EQ(face->role(), QAccessible::Link) << name;
        EXPECT_EQ(face->text(QAccessible::Name), link->caption()) << name;
        ASSERT_TRUE(face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(desktop.links.opened.size(), 2);

    QStringList unnamed;
    for (QWidget* window : {static_cast<QWidget*>(&window()), static_cast<QWidget*>(&dialog)}) {
        for (QWidget* control : focusable(window)) {
            if (accessibleName(control).trimmed().isEmpty())
                unnamed << QStringLiteral("%1 (%2)").arg(control->objectName(),
                                                         QString::fromLatin1(control->metaObject()->className()));
        }
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join('\n');

    // A label that names a field leads to it.
    QStringList withoutField;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        const QString text = label->text();
        if ((text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('?'))) && text != QStringLiteral(":") &&
            !label->buddy())
            withoutField << label->objectName();
    }
    EXPECT_TRUE(withoutField.isEmpty()) << withoutField.join(' ');
    EXPECT_EQ(window().findChild<QLabel*>(QStringLiteral("kereses_label"))->buddy(),
              static_cast<QWidget*>(window().searchBox()));
    EXPECT_EQ(accessibleName(window().grid(2)), QStringLiteral("DVD filmek"));
    EXPECT_EQ(accessibleName(dialog.findChild<QWidget*>(QStringLiteral("film_perc"))),
              QStringLiteral("Film hossza – perc"));
}

TEST_F(DesktopTest, theProgramsIconIsEveryWindowsIcon)
{
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(":/mediatar.svg")));
    const QIcon icon = desktop_setup::programIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    EXPECT_FALSE(icon.pixmap(256, 256).isNull());
    TRogzites& dialog = startBoth();
    EXPECT_EQ(window().windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_FALSE(dialog.windowIcon().isNull());
}

} // namespace

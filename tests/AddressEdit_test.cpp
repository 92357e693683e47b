// The address field: typing into its four fields, setting and reading the address, and how a
// screen reader sees it.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/controls/AddressEdit.h"
#include "support/ScriptedUser.h"

namespace {

class AddressEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(300, 60);
        control = new AddressEdit(window.get());
        control->setGeometry(10, 10, 200, 26);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(RunEventsUntil([&] { return window->isActiveWindow(); }));
    }

    QLineEdit* Field(int index) const { return control->findChildren<QLineEdit*>().at(index); }
    std::array<QString, 4> Fields() const {
        return {Field(0)->text(), Field(1)->text(), Field(2)->text(), Field(3)->text()};
    }
    int FocusedField() const {
        for (int i = 0; i < 4; ++i)
            if (QApplication::focusWidget() == Field(i)) return i;
        return -1;
    }
    // Types `keys` into the first field, its text selected, and gives what the fields then hold.
    std::array<QString, 4> TypedFromTheFirstField(const char16_t* keys) const {
        Field(0)->setFocus();
        Field(0)->selectAll();
        Type(QString::fromUtf16(keys));
        return Fields();
    }
    static std::array<QString, 4> Texts(const std::array<const char16_t*, 4>& fields) {
        return {QString::fromUtf16(fields[0]), QString::fromUtf16(fields[1]),
                QString::fromUtf16(fields[2]), QString::fromUtf16(fields[3])};
    }
    // Types `keys` where the focus is: '\b' is Backspace, '<' and '>' the arrow keys.
    static void Type(const QString& keys) {
        for (const QChar key : keys) {
            QWidget* focus = QApplication::focusWidget();
            if (key == u'\b')
                QTest::keyClick(focus, Qt::Key_Backspace);
            else if (key == u'<')
                QTest::keyClick(focus, Qt::Key_Left);
            else if (key == u'>')
                QTest::keyClick(focus, Qt::Key_Right);
            else
                QTest::keyClicks(focus, QString(key));
        }
    }

    std::unique_ptr<QWidget> window;
    AddressEdit* control = nullptr;
};

TEST_F(AddressEditTest, TypingFillsTheFieldsAsAnAddressIsWritten) {
    struct Case {
        const char16_t* keys;
        std::array<const char16_t*, 4> fields;
        int focus;
    };
    const Case cases[] = {
        {u"192.168.1.20", {u"192", u"168", u"1", u"20"}, 3},
        {u"1921", {u"192", u"1", u"", u""}, 1},   // the third digit moves on
        {u"999", {u"255", u"", u"", u""}, 1},     // above 255 becomes 255
        {u"300.4", {u"255", u"4", u"", u""}, 1},  // '.' in an empty field stays
        {u"12a b", {u"12", u"", u"", u""}, 1},    // letters go nowhere, a blank moves on
        {u"1..2", {u"1", u"2", u"", u""}, 1},
        {u".", {u"", u"", u"", u""}, 0},
        {u"1.2\b\b\b3", {u"3", u"", u"", u""}, 0},       // Backspace in an empty field goes back
        {u"1.2.3.1234", {u"1", u"2", u"3", u"123"}, 3},  // the last field takes three digits
        {u"12<<>>3", {u"123", u"", u"", u""}, 1},
        {u"1>2", {u"1", u"2", u"", u""}, 1},      // Right at the end of a field moves on
        {u"1.2<<3", {u"13", u"2", u"", u""}, 0},  // Left at the start of one moves back
    };
    for (const Case& c : cases) {
        control->ClearAddress();
        EXPECT_EQ(TypedFromTheFirstField(c.keys), Texts(c.fields))
            << QString::fromUtf16(c.keys).toStdString();
        EXPECT_EQ(FocusedField(), c.focus) << QString::fromUtf16(c.keys).toStdString();
    }
}

// An address typed over the one shown, as a user types it: the '.' after a field that moved on
// by itself (three digits) belongs to the field just left, not to the one entered.
TEST_F(AddressEditTest, AnAddressTypedOverAnotherReplacesItFieldForField) {
    struct Case {
        const char16_t* keys;
        std::array<const char16_t*, 4> fields;
    };
    const Case cases[] = {
        {u"127.0.0.1", {u"127", u"0", u"0", u"1"}},
        {u"10.20.30.40", {u"10", u"20", u"30", u"40"}},
        {u"255.255.255.255", {u"255", u"255", u"255", u"255"}},
        {u"1921.2", {u"192", u"1", u"2", u"2"}},  // a digit moves on, so the '.' after it does too
        {u"192 168 1 1", {u"192", u"168", u"1", u"1"}},
    };
    for (const Case& c : cases) {
        control->SetAddress(192, 168, 2, 2);
        EXPECT_EQ(TypedFromTheFirstField(c.keys), Texts(c.fields))
            << QString::fromUtf16(c.keys).toStdString();
    }
}

TEST_F(AddressEditTest, AFullFieldPassesATypedDigitToTheNextOne) {
    control->SetAddress(0x01020304);
    Field(1)->setFocus();
    Field(1)->setText(u"123"_qs);
    Field(1)->setCursorPosition(3);
    Type(u"9"_qs);
    EXPECT_EQ(Fields(), (std::array<QString, 4>{u"1"_qs, u"123"_qs, u"9"_qs, u"4"_qs}));
}

TEST_F(AddressEditTest, TheAddressIsSetAndReadPackedWithBlankFieldsAsZero) {
    control->SetAddress(0x7F000001);
    EXPECT_EQ(Fields(), (std::array<QString, 4>{u"127"_qs, u"0"_qs, u"0"_qs, u"1"_qs}));
    std::uint8_t a = 9, b = 9, c = 9, d = 9;
    EXPECT_EQ(control->GetAddress(a, b, c, d), 4);
    EXPECT_EQ((std::array<int, 4>{a, b, c, d}), (std::array<int, 4>{127, 0, 0, 1}));

    control->SetAddress(0xC0A80114);
    Field(2)->clear();
    std::uint32_t packed = 0;
    EXPECT_EQ(control->GetAddress(packed), 3);
    EXPECT_EQ(packed, 0xC0A80014u);
    EXPECT_FALSE(control->IsBlank());

    control->ClearAddress();
    EXPECT_TRUE(control->IsBlank());
    EXPECT_EQ(control->GetAddress(a, b, c, d), 0);
    EXPECT_EQ((std::array<int, 4>{a, b, c, d}), (std::array<int, 4>{0, 0, 0, 0}));

    control->SetAddress(255, 255, 255, 255);
    EXPECT_EQ(control->Text(), u"255.255.255.255"_qs);
}

TEST_F(AddressEditTest, ItIsOneTabStopAndOneAccessibleObjectWithTheFourFieldsInOrder) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    ASSERT_EQ(accessible->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(accessible->child(i)->object(), Field(i)) << i;
        EXPECT_EQ(accessible->child(i)->role(), QAccessible::EditableText) << i;
    }
    EXPECT_EQ(Field(0)->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(Field(i)->focusPolicy() & Qt::TabFocus, 0) << i;
}

}  // namespace

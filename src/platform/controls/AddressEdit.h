#pragma once
// The IPv4 address field: four fields of 0 to 255 in one frame, one tab stop. Only digits go
// in; '.' or a blank moves on from a field that holds something, as does typing its third digit;
// Backspace in an empty field moves back, Left and Right cross into the neighbouring field at
// its edges. A number above 255 becomes 255. A screen reader sees a group with the four fields
// as its children in order.

#include <QWidget>
#include <array>
#include <cstdint>

class AddressField;

class AddressEdit final : public QWidget {
public:
    explicit AddressEdit(QWidget* parent);

    // The packed address: the first (leftmost) number in the most significant byte.
    void SetAddress(std::uint32_t packed);
    void SetAddress(std::uint8_t field0, std::uint8_t field1, std::uint8_t field2,
                    std::uint8_t field3);
    // The packed address with blank fields as 0; returns how many fields are not blank.
    int GetAddress(std::uint32_t& packed) const;
    // The four numbers, leftmost first, a blank field as 0; returns how many are not blank.
    int GetAddress(std::uint8_t& field0, std::uint8_t& field1, std::uint8_t& field2,
                   std::uint8_t& field3) const;
    void ClearAddress();
    bool IsBlank() const;
    // The address as dotted text, blank fields as 0.
    QString Text() const;

    // Gives field `index` the focus with its whole text selected, or the caret at the start or
    // the end of it; nothing for an index outside 0 to 3.
    enum class Caret { SelectAll, Start, End };
    void EnterField(int index, Caret caret);

protected:
    void resizeEvent(QResizeEvent*) override { LayOut(); }
    void paintEvent(QPaintEvent*) override;

private:
    friend class AddressField;
    static constexpr int kFieldCount = 4;

    void LayOut();
    // After the user typed into field `index`: too large a number becomes 255, and a field
    // full of digits with the caret at its end hands over to the next one.
    void Edited(int index);

    std::array<AddressField*, kFieldCount> m_fields{};
    int m_dotWidth = 0;
};

#pragma once
// What an HICON points to: the icon in all the sizes its resource offers.

#include <QIcon>

struct IconData {
    QIcon icon;
};

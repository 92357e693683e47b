#pragma once
// The layer's own texts, shown by its dialogs, data exchange and menus.

#include <string_view>

inline constexpr std::u16string_view kTextEnterPositiveInteger = u"请输入一个正整数。";
inline constexpr std::u16string_view kTextInternalError = u"出现内部应用程序错误。";
inline constexpr std::u16string_view kTextOkButton = u"确定";
inline constexpr std::u16string_view kTextMinimize = u"最小化(&N)";
inline constexpr std::u16string_view kTextClose = u"关闭(&C)\tAlt+F4";
inline constexpr std::u16string_view kTextNoWindowSystem =
    u"无法打开窗口：找不到可以使用的窗口系统。在 Wayland 桌面上，请安装 qt6-wayland 软件包。";

/*
 * Holds the layer's own texts in a constant table, which LoadText searches last, after the
 * program's tables.
 */
#include "platform/base/PlatformText.h"

namespace {

// Placeholders stay in the text for its user to fill: AddressField replaces "%d" with its field's
// number.
constexpr StringResource kStrings[] = {
    {PlatformTextId::Ok, u"确定"},
    {PlatformTextId::Minimize, u"最小化(&N)"},
    {PlatformTextId::Close, u"关闭(&C)\tAlt+F4"},
    {PlatformTextId::Copy, u"复制(&C)"},
    {PlatformTextId::SelectAll, u"全选(&A)"},
    {PlatformTextId::AddressField, u"第 %d 段"},
    {PlatformTextId::HelpFailed, u"启动帮助失败。"},
    {PlatformTextId::InternalError, u"出现内部应用程序错误。"},
    {PlatformTextId::EnterPositiveInteger, u"请输入一个正整数。"},
    {PlatformTextId::NoWindowSystem,
     u"无法打开窗口：找不到可以使用的窗口系统。在 Wayland 桌面上，请安装 qt6-wayland 软件包。"},
    {PlatformTextId::LongLine, u"本行共 %1 个字符"},
};

}  // namespace

std::span<const StringResource> PlatformStrings() {
    return kStrings;
}

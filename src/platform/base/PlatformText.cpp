#include "platform/base/PlatformText.h"

namespace {

constexpr StringResource kStrings[] = {
    {AFX_IDS_OK, u"确定"},
    {AFX_IDS_MINIMIZE, u"最小化(&N)"},
    {AFX_IDS_CLOSE, u"关闭(&C)\tAlt+F4"},
    {AFX_IDS_COPY, u"复制(&C)"},
    {AFX_IDS_SELECT_ALL, u"全选(&A)"},
    {AFX_IDS_ADDRESS_FIELD, u"第 %d 段"},
    {AFX_IDS_HELP_FAILED, u"启动帮助失败。"},
    {AFX_IDS_INTERNAL_ERROR, u"出现内部应用程序错误。"},
    {AFX_IDS_ENTER_POSITIVE_INTEGER, u"请输入一个正整数。"},
    {AFX_IDS_NO_WINDOW_SYSTEM,
     u"无法打开窗口：找不到可以使用的窗口系统。在 Wayland 桌面上，请安装 qt6-wayland 软件包。"},
};

}  // namespace

std::span<const StringResource> PlatformStrings() {
    return kStrings;
}

#include "ui/Resources.h"

#include "ui/DialogTemplates.h"
#include "ui/MainIcon.h"
#include "ui/Resource.h"

namespace {

constexpr DialogResource kDialogs[] = {
    {IDD_ABOUT_DIALOG, &kAboutDialogTemplate},
    {IDD_MAIN_DIALOG, &kMainDialogTemplate},
};

constexpr StringResource kStrings[] = {
    {IDS_ABOUT_MENU, u"关于 Tarnwick(&A)..."},
    {IDS_SOCKETS_INIT_FAILED, u"Windows 套接字初始化失败。"},
};

constexpr IconResource kIcons[] = {
    {IDI_MAIN_ICON, &LoadMainIcon},
};

}  // namespace

const CResourceModule& TarnwickResources() {
    static const CResourceModule module{kDialogs, kStrings, kIcons};
    return module;
}

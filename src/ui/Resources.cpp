/*
 * Ties the dialogs, strings, icon and languages into one module, built on the first call and
 * returned by reference ever after.
 */
#include "ui/Resources.h"

#include "ui/DialogTemplates.h"
#include "ui/Languages.h"
#include "ui/MainIcon.h"
#include "ui/Resource.h"
#include "ui/Strings.h"

namespace {

constexpr DialogResource kDialogs[] = {
    {IDD_ABOUT_DIALOG, &kAboutDialogTemplate},
    {IDD_MAIN_DIALOG, &kMainDialogTemplate},
};

// Holds the loader function, so building this table loads no icon.
constexpr IconResource kIcons[] = {
    {IDI_MAIN_ICON, &LoadMainIcon},
};

}  // namespace

const ResourceModule& TarnwickResources() {
    static const ResourceModule module{kDialogs, TarnwickStrings(), kIcons, kTarnwickLanguage,
                                       TarnwickLanguages()};
    return module;
}

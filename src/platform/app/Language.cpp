/*
 * Picks one language from the user's locale variables and applies it in two layers. The resource
 * strings come first and need no toolkit; the toolkit's translator follows and is parented to the
 * running application object. The translator is remembered between calls so that a later choice
 * can replace it.
 */
#include "platform/app/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QString>
#include <QTranslator>
#include <vector>

#include "platform/base/ResourceModule.h"

namespace {

// The toolkit's texts in the language chosen; owned by the application object.
QPointer<QTranslator> g_toolkitTexts;

void LoadToolkitTexts(std::string_view language) {
    // Dropped before the English check, so switching from German to English leaves no German texts
    // behind.
    if (g_toolkitTexts) {
        QCoreApplication::removeTranslator(g_toolkitTexts);
        delete g_toolkitTexts;
    }
    // The toolkit's own texts are English.
    if (language.empty() || language == "en" || language.starts_with("en_")) return;
    auto* texts = new QTranslator(QCoreApplication::instance());
    const QString name =
        QStringLiteral("qtbase_") +
        QString::fromLatin1(language.data(), static_cast<qsizetype>(language.size()));
    // The load tries shorter names as well: for de_AT it looks for qtbase_de_AT, then qtbase_de.
    // When none is found, the toolkit stays English.
    if (!texts->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return;
    }
    QCoreApplication::installTranslator(texts);
    g_toolkitTexts = texts;
}

}  // namespace

std::string_view LoadResourceLanguage(const EnvironmentLookup& getenv) {
    const ResourceModule* module = CurrentResourceModule();
    if (!module) return {};
    std::vector<std::string_view> others;
    for (const LanguageResource* language : module->languages) others.push_back(language->name);
    const std::string_view chosen = ChooseLanguage(UserLanguages(getenv), module->language, others);
    SetResourceLanguage(chosen);
    return chosen;
}

std::string_view LoadLanguage(const EnvironmentLookup& getenv) {
    const std::string_view chosen = LoadResourceLanguage(getenv);
    if (!chosen.empty()) LoadToolkitTexts(chosen);
    return chosen;
}

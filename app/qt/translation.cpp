/*
 * Names the candidate folders and tries them in order, stopping at the first file that QTranslator
 * accepts.
 */
#include "app/qt/translation.h"

#include <QDir>
#include <QTranslator>

QStringList TranslationFolders(const QString& programFolder)
{
    const QDir folder(programFolder);
    // filePath returns an absolute path unchanged, so the macro may hold one as well as a relative
    // path.
    return {folder.filePath(QStringLiteral("translations")),
        QDir::cleanPath(folder.filePath(QStringLiteral(TAVORINE_INSTALLED_TRANSLATIONS)))};
}

bool LoadTranslation(QTranslator& translator, TDisplayLanguage language, const QStringList& folders)
{
    if (language == TDisplayLanguage::English)
        return false;
    const QString name = QStringLiteral("tavorine_") + QLatin1String(LanguageCode(language));
    for (const QString& folder : folders) {
        if (translator.load(name, folder))
            return true;
    }
    return false;
}

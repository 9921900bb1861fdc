#pragma once

#include <QString>
#include <QStringList>

#include "app/common/display_language.h"

class QTranslator;

// The folders where the program's translations are: beside the program (a build tree) and
// under the installed share/ folder, both found from the program's own folder.
QStringList TranslationFolders(const QString& programFolder);

// Loads the windows' texts in `language` into `translator`, from the first of `folders` that
// has them. English needs none, and a translation that is missing leaves the English texts:
// false then, and the caller installs nothing.
bool LoadTranslation(QTranslator& translator, TDisplayLanguage language, const QStringList& folders);

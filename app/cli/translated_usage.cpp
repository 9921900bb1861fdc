#include "app/cli/command_line.h"

// The help in the languages other than English: the same lines, options and exit statuses,
// in the words of docs/glossary.md. The options themselves are never translated.

namespace {

const char* const kGermanUsage
    = "Aufruf: tavorine-cli [--beginning | --end] DATEI.gpx | DATEI.zip\n"
      "        tavorine-cli --help | --version\n"
      "Schreibt die Bewertung jedes Caches in DATEI.gpx, oder in den GPX-Dateien der DATEI.zip\n"
      "einer Pocket Query, in seine Beschreibung und seinen Namen, hinter die Texte, außer mit\n"
      "--beginning. Der Bewertungsdienst ist TAVORINE_SERVICE_URL, wenn gesetzt.\n"
      "\n"
      "  --beginning  die Bewertung vor die Texte setzen: \"(4.5) Old Mill\"\n"
      "  --end        die Bewertung hinter die Texte setzen: \"Old Mill (4.5)\" (Voreinstellung)\n"
      "  -h, --help   diese Hilfe zeigen und beenden\n"
      "  --version    die Version zeigen und beenden\n"
      "\n"
      "Exit-Status: 0 die Datei wurde neu geschrieben, oder kein Cache wurde bewertet, ohne Warnung;\n"
      "1 nichts wurde geschrieben (eine Warnung sagte, warum, oder die Befehlszeile war falsch);\n"
      "2 die Datei wurde neu geschrieben, aber einige Gruppen schlugen fehl: nicht noch einmal auf\n"
      "die Datei anwenden.\n";

const char* const kCzechUsage
    = "Použití: tavorine-cli [--beginning | --end] SOUBOR.gpx | SOUBOR.zip\n"
      "         tavorine-cli --help | --version\n"
      "Zapíše hodnocení každé keše ze SOUBOR.gpx, nebo ze souborů GPX v SOUBOR.zip z Pocket Query,\n"
      "do jejího popisu a názvu, za text, pokud není zadáno --beginning.\n"
      "Služba hodnocení je TAVORINE_SERVICE_URL, je-li nastavena.\n"
      "\n"
      "  --beginning  dát hodnocení před text: \"(4.5) Old Mill\"\n"
      "  --end        dát hodnocení za text: \"Old Mill (4.5)\" (výchozí)\n"
      "  -h, --help   zobrazit tuto nápovědu a skončit\n"
      "  --version    zobrazit verzi a skončit\n"
      "\n"
      "Návratový kód: 0 soubor byl přepsán, nebo žádná keš nebyla ohodnocena, bez varování;\n"
      "1 nic se nezapsalo (varování řeklo proč, nebo byl chybný příkazový řádek);\n"
      "2 soubor byl přepsán, ale některé dávky selhaly: nespouštějte jej na tento soubor znovu.\n";

} // namespace

const char* CliUsage(TDisplayLanguage language)
{
    switch (language) {
    case TDisplayLanguage::German: return kGermanUsage;
    case TDisplayLanguage::Czech: return kCzechUsage;
    case TDisplayLanguage::English: break;
    }
    return kCliUsage;
}

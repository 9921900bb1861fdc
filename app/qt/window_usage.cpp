/*
 * Keeps one complete help text per language as a constant string and picks among them. The result
 * points to a string literal, so it stays valid for the whole run and the caller must not free it.
 */
#include "app/qt/window_usage.h"

// The options themselves are never translated; the words are docs/glossary.md's.

namespace {

// Adjacent literals join into one string, so each line needs its own \n. The option names are
// written out again in each text: a changed option has to be edited in all three.
const char* const kEnglishUsage
    = "Usage: tavorine [--help | --version] [FILE]\n"
      "Opens the Tavorine window, which adds the rating of every cache in a GPX file, in the GPX\n"
      "files of a pocket query's zip or of a Garmin GGZ file, or in the files of a folder (a GPS\n"
      "device's, say), to its description and name. FILE, when given, is put into the path box, and\n"
      "so is a folder; the run starts with Add Ratings. The rating service is TAVORINE_SERVICE_URL\n"
      "when set.\n"
      "\n"
      "  -h, --help  show this help and exit\n"
      "  --version   show the version and exit\n";

// The placeholder is translated here, FILE to DATEI, though the options are not. The typographic
// quotes need no escape inside the literal, as a plain double quote would.
const char* const kGermanUsage
    = "Aufruf: tavorine [--help | --version] [DATEI]\n"
      "Öffnet das Fenster von Tavorine, das die Bewertung jedes Caches einer GPX-Datei, oder der\n"
      "GPX-Dateien im Zip einer Pocket Query, in seine Beschreibung und seinen Namen schreibt.\n"
      "DATEI, wenn angegeben, kommt in das Pfadfeld, ebenso ein Ordner; der Lauf beginnt mit\n"
      "„Bewertungen hinzufügen“. Der Bewertungsdienst ist TAVORINE_SERVICE_URL, wenn gesetzt.\n"
      "\n"
      "  -h, --help  diese Hilfe zeigen und beenden\n"
      "  --version   die Version zeigen und beenden\n";

const char* const kCzechUsage
    = "Použití: tavorine [--help | --version] [SOUBOR]\n"
      "Otevře okno programu Tavorine, které zapíše hodnocení každé keše ze souboru GPX, nebo ze\n"
      "souborů GPX v zipu z Pocket Query, do jejího popisu a názvu. SOUBOR, je-li zadán, se vloží\n"
      "do pole s cestou, stejně jako složka; běh se spustí tlačítkem „Přidat hodnocení“. Služba\n"
      "hodnocení je TAVORINE_SERVICE_URL, je-li nastavena.\n"
      "\n"
      "  -h, --help  zobrazit tuto nápovědu a skončit\n"
      "  --version   zobrazit verzi a skončit\n";

} // namespace

const char* WindowUsage(TDisplayLanguage language)
{
    switch (language) {
    case TDisplayLanguage::German: return kGermanUsage;
    case TDisplayLanguage::Czech: return kCzechUsage;
    // English leaves the switch for the return below, which also serves a value that matches no
    // case. Without a default label, compilers can warn when a new language has no case.
    case TDisplayLanguage::English: break;
    }
    return kEnglishUsage;
}

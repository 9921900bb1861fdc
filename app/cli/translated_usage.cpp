/*
 * Picks the command line's help text for the user's language. The German and Czech texts are
 * string constants built into the program, and CliUsage hands out one of them or, for English,
 * kCliUsage. Nothing is built or changed at run time, so it can be called at any moment and in any
 * order.
 */
#include "app/cli/command_line.h"

// The help in the languages other than English: the same lines, options and exit statuses,
// in the words of docs/glossary.md. The options themselves are never translated.

namespace {

// The compiler joins the pieces with nothing between them, so each must bring its own "\n", or two
// lines of the help run together. The second line is indented by 8 spaces, the width of "Aufruf:
// ", so that both forms of the command stand under each other.
const char* const kGermanUsage
    = "Aufruf: tavorine-cli [--beginning | --end] PFAD...\n"
      "        tavorine-cli --help | --version\n"
      "Schreibt die Bewertung jedes Caches in jedem PFAD in seine Beschreibung und seinen Namen,\n"
      "hinter die Texte, außer mit --beginning. Ein PFAD ist eine GPX-Datei, die Zip-Datei einer\n"
      "Pocket Query, eine Garmin-GGZ-Datei oder ein Ordner: ein Ordner gibt seine GPX-, Zip- und\n"
      "GGZ-Dateien, und der Ordner eines GPS-Geräts (einer mit Garmin/GPX oder Garmin/GGZ) die\n"
      "Dateien dieser beiden. Alle Caches gehen zusammen an den Dienst; danach wird jede Datei\n"
      "für sich neu geschrieben. Der Bewertungsdienst ist TAVORINE_SERVICE_URL, wenn gesetzt.\n"
      "\n"
      "  --beginning  die Bewertung vor die Texte setzen: \"(4.5) Old Mill\"\n"
      "  --end        die Bewertung hinter die Texte setzen: \"Old Mill (4.5)\" (Voreinstellung)\n"
      "  -h, --help   diese Hilfe zeigen und beenden\n"
      "  --version    die Version zeigen und beenden\n"
      "\n"
      "Exit-Status: 0 jede Datei wurde neu geschrieben oder hatte nichts zu bewerten, ohne Warnung;\n"
      "1 nichts wurde geschrieben (eine Warnung sagte, warum, oder die Befehlszeile war falsch);\n"
      "2 eine Datei wurde neu geschrieben, aber eine andere oder einige Gruppen schlugen fehl:\n"
      "nicht noch einmal auf die neu geschriebenen Dateien anwenden.\n";

// Here the second line is indented by 9 spaces, the width of "Použití: " in characters; its
// accented letters may take more than one byte each, so count columns, not bytes.
const char* const kCzechUsage
    = "Použití: tavorine-cli [--beginning | --end] CESTA...\n"
      "         tavorine-cli --help | --version\n"
      "Zapíše hodnocení každé keše v každé CESTĚ do jejího popisu a názvu, za text, pokud není\n"
      "zadáno --beginning. CESTA je soubor GPX, soubor zip z Pocket Query, soubor GGZ z Garminu\n"
      "nebo složka: složka dává své soubory GPX, zip a GGZ a složka zařízení GPS (obsahuje-li\n"
      "Garmin/GPX nebo Garmin/GGZ) soubory těchto dvou. Všechny keše jdou službě najednou; potom\n"
      "se každý soubor přepíše zvlášť. Služba hodnocení je TAVORINE_SERVICE_URL, je-li nastavena.\n"
      "\n"
      "  --beginning  dát hodnocení před text: \"(4.5) Old Mill\"\n"
      "  --end        dát hodnocení za text: \"Old Mill (4.5)\" (výchozí)\n"
      "  -h, --help   zobrazit tuto nápovědu a skončit\n"
      "  --version    zobrazit verzi a skončit\n"
      "\n"
      "Návratový kód: 0 každý soubor byl přepsán nebo neměl co hodnotit, bez varování;\n"
      "1 nic se nezapsalo (varování řeklo proč, nebo byl chybný příkazový řádek);\n"
      "2 některý soubor byl přepsán, ale jiný nebo některé dávky selhaly: nespouštějte jej\n"
      "znovu na přepsané soubory.\n";

} // namespace

// The returned text has static storage: a caller may keep the pointer as long as it likes and must
// not free it.
const char* CliUsage(TDisplayLanguage language)
{
    switch (language) {
    case TDisplayLanguage::German: return kGermanUsage;
    case TDisplayLanguage::Czech: return kCzechUsage;
    // English leaves the switch for the return below it, which also gives any value outside the
    // three languages a text. With no default label, a compiler that warns about unhandled
    // enumerators can point here when a language is added.
    case TDisplayLanguage::English: break;
    }
    return kCliUsage;
}

; The installer's own texts in every language it speaks; the pages' other texts are the kit's
; own translations. Included as UTF-8 by tavorine.nsi, after the languages are declared; the
; installer speaks the user's UI language where it has it, English otherwise.
LangString CAPTION ${LANG_ENGLISH} "Tavorine ${VERSION} Setup"
LangString CAPTION ${LANG_GERMAN} "Tavorine ${VERSION} – Installation"
LangString CAPTION ${LANG_CZECH} "Instalace programu Tavorine ${VERSION}"

LangString UNINSTALL_CAPTION ${LANG_ENGLISH} "Tavorine ${VERSION} Uninstall"
LangString UNINSTALL_CAPTION ${LANG_GERMAN} "Tavorine ${VERSION} – Deinstallation"
LangString UNINSTALL_CAPTION ${LANG_CZECH} "Odinstalace programu Tavorine ${VERSION}"

LangString START_TAVORINE ${LANG_ENGLISH} "Start Tavorine"
LangString START_TAVORINE ${LANG_GERMAN} "Tavorine starten"
LangString START_TAVORINE ${LANG_CZECH} "Spustit Tavorine"

LangString WELCOME_TEXT ${LANG_ENGLISH} "This will install Tavorine ${VERSION}, which puts geocache \
ratings into your GPX files, for you alone: it asks for no administrator rights and changes \
nothing for other users of this computer.$\r$\n$\r$\nTavorine is added to the Start menu and to \
the $\"Open with$\" list of .gpx, .zip and .ggz files; the programs that open them now stay \
their default.$\r$\n$\r$\n$_CLICK"
LangString WELCOME_TEXT ${LANG_GERMAN} "Dies installiert Tavorine ${VERSION}, das Cache-Bewertungen in \
deine GPX-Dateien schreibt, nur für dich: Es braucht keine Administratorrechte und ändert nichts \
für andere Benutzer dieses Computers.$\r$\n$\r$\nTavorine kommt ins Startmenü und in die Liste \
$\"Öffnen mit$\" von .gpx-, .zip- und .ggz-Dateien; die Programme, die sie jetzt öffnen, bleiben \
ihre Standardprogramme.$\r$\n$\r$\n$_CLICK"
LangString WELCOME_TEXT ${LANG_CZECH} "Tímto se nainstaluje Tavorine ${VERSION}, který zapisuje hodnocení \
keší do vašich souborů GPX, a to jen pro vás: nevyžaduje práva správce a pro ostatní uživatele \
tohoto počítače nic nemění.$\r$\n$\r$\nTavorine se přidá do nabídky Start a do seznamu \
$\"Otevřít v programu$\" u souborů .gpx, .zip a .ggz; programy, které je otevírají nyní, \
zůstanou výchozí.$\r$\n$\r$\n$_CLICK"

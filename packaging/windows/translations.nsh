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

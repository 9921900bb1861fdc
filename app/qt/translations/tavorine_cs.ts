<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ" sourcelanguage="en">
<context>
    <name>TWin_Main</name>
    <message>
        <source> Input </source>
        <translation> Vstup </translation>
    </message>
    <message>
        <source>Select a GPX file:</source>
        <translation>Soubor GPX:</translation>
    </message>
    <message>
        <source>Enter the path to a GPX file</source>
        <translation>Zadejte cestu k souboru GPX</translation>
    </message>
    <message>
        <source>Click to select a GPX file</source>
        <translation>Klepnutím vyberete soubor GPX</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Procházet...</translation>
    </message>
    <message>
        <source> Information </source>
        <translation> Informace </translation>
    </message>
    <message>
        <source>Total waypoints:</source>
        <translation>Waypointy:</translation>
    </message>
    <message>
        <source>Ratings found:</source>
        <translation>Hodnocení:</translation>
    </message>
    <message>
        <source>Percentage of caches with ratings:</source>
        <translation>Podíl keší s hodnocením:</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Stav:</translation>
    </message>
    <message>
        <source>Click to add ratings to the selected GPX file</source>
        <translation>Klepnutím přidáte hodnocení do vybraného souboru GPX</translation>
    </message>
    <message>
        <source>Add Ratings</source>
        <translation>Přidat hodnocení</translation>
    </message>
    <message>
        <source>Click to Cancel fetching ratings from the internet</source>
        <translation>Klepnutím zrušíte stahování hodnocení z internetu</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Zrušit</translation>
    </message>
    <message>
        <source> Options </source>
        <translation> Možnosti </translation>
    </message>
    <message>
        <source>Add rating to begiinning of cache name</source>
        <translation>Hodnocení před název keše</translation>
    </message>
    <message>
        <source>Add rating to end of cache name</source>
        <translation>Hodnocení za název keše</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Soubor</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Nástroje</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Nápo&amp;věda</translation>
    </message>
    <message>
        <source>&amp;Open GPX File...</source>
        <translation>&amp;Otevřít soubor GPX...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Konec</translation>
    </message>
    <message>
        <source>&amp;Add Ratings</source>
        <translation>&amp;Přidat hodnocení</translation>
    </message>
    <message>
        <source>Brackenfell Home Page</source>
        <translation>Domovská stránka Brackenfell</translation>
    </message>
    <message>
        <source>&amp;About Tavorine</source>
        <translation>&amp;O programu Tavorine</translation>
    </message>
</context>
<context>
    <name>TWin_About</name>
    <message>
        <source>About</source>
        <translation>O programu</translation>
    </message>
    <message>
        <source>About Tavorine</source>
        <translation>O programu Tavorine</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Verze %1</translation>
    </message>
    <message>
        <source>Click to close this window</source>
        <translation>Klepnutím toto okno zavřete</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zavřít</translation>
    </message>
    <message>
        <source>The built-in service address is a placeholder: set TAVORINE_SERVICE_URL, or build with another.</source>
        <translation>Vestavěná adresa služby je jen zástupná: nastavte TAVORINE_SERVICE_URL, nebo program sestavte s jinou.</translation>
    </message>
</context>
<context>
    <name>TWin_Splash</name>
    <message>
        <source>Version %1</source>
        <translation>Verze %1</translation>
    </message>
</context>
<context>
    <name>TOpenGpxDialog</name>
    <message>
        <source>Select GPX File</source>
        <translation>Vyberte soubor GPX</translation>
    </message>
    <message>
        <source>GPX Files, Pocket Queries and GGZ Files (*.gpx *.zip *.ggz)</source>
        <translation>Soubory GPX, Pocket Query a soubory GGZ (*.gpx *.zip *.ggz)</translation>
    </message>
    <message>
        <source>GPX Files (*.gpx)</source>
        <translation>Soubory GPX (*.gpx)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Všechny soubory (*)</translation>
    </message>
</context>
</TS>

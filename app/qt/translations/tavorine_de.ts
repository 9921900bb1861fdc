<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TWin_Main</name>
    <message>
        <source> Input </source>
        <translation> Eingabe </translation>
    </message>
    <message>
        <source>Select a GPX file:</source>
        <translation>GPX-Datei:</translation>
    </message>
    <message>
        <source>Enter the path to a GPX file</source>
        <translation>Pfad zu einer GPX-Datei eingeben</translation>
    </message>
    <message>
        <source>Click to select a GPX file</source>
        <translation>Klicken, um eine GPX-Datei auszuwählen</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Auswählen...</translation>
    </message>
    <message>
        <source> Information </source>
        <translation> Information </translation>
    </message>
    <message>
        <source>Total waypoints:</source>
        <translation>Wegpunkte:</translation>
    </message>
    <message>
        <source>Ratings found:</source>
        <translation>Bewertungen:</translation>
    </message>
    <message>
        <source>Percentage of caches with ratings:</source>
        <translation>Anteil Caches mit Bewertung:</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Click to add ratings to the selected GPX file</source>
        <translation>Klicken, um der gewählten GPX-Datei die Bewertungen hinzuzufügen</translation>
    </message>
    <message>
        <source>Add Ratings</source>
        <translation>Bewertungen hinzufügen</translation>
    </message>
    <message>
        <source>Click to Cancel fetching ratings from the internet</source>
        <translation>Klicken, um das Abrufen der Bewertungen aus dem Internet abzubrechen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source> Options </source>
        <translation> Optionen </translation>
    </message>
    <message>
        <source>Add rating to begiinning of cache name</source>
        <translation>Bewertung vor den Cache-Namen</translation>
    </message>
    <message>
        <source>Add rating to end of cache name</source>
        <translation>Bewertung hinter den Cache-Namen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Open GPX File...</source>
        <translation>GPX-Datei ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Add Ratings</source>
        <translation>Bewertungen &amp;hinzufügen</translation>
    </message>
    <message>
        <source>Brackenfell Home Page</source>
        <translation>Brackenfell-Homepage</translation>
    </message>
    <message>
        <source>&amp;About Tavorine</source>
        <translation>Ü&amp;ber Tavorine</translation>
    </message>
</context>
<context>
    <name>TWin_About</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>About Tavorine</source>
        <translation>Über Tavorine</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Click to close this window</source>
        <translation>Klicken, um dieses Fenster zu schließen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>The built-in service address is a placeholder: set TAVORINE_SERVICE_URL, or build with another.</source>
        <translation>Die eingebaute Dienstadresse ist ein Platzhalter: Setze TAVORINE_SERVICE_URL oder baue mit einer anderen.</translation>
    </message>
</context>
<context>
    <name>TWin_Splash</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>TOpenGpxDialog</name>
    <message>
        <source>Select GPX File</source>
        <translation>GPX-Datei auswählen</translation>
    </message>
    <message>
        <source>GPX Files, Pocket Queries and GGZ Files (*.gpx *.zip *.ggz)</source>
        <translation>GPX-Dateien, Pocket Queries und GGZ-Dateien (*.gpx *.zip *.ggz)</translation>
    </message>
    <message>
        <source>GPX Files (*.gpx)</source>
        <translation>GPX-Dateien (*.gpx)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
</TS>

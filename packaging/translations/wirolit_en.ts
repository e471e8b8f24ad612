<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pl">
<context>
    <name>wirolit::OpenDialog</name>
    <message>
        <source>.bmp</source>
        <translation>.bmp</translation>
    </message>
    <message>
        <source>.jpg</source>
        <translation>.jpg</translation>
    </message>
    <message>
        <source>Obrazy</source>
        <translation>Pictures</translation>
    </message>
</context>
<context>
    <name>wirolit::TForm1</name>
    <message>
        <source>Wirolit v0.1</source>
        <translation>Wirolit v0.1</translation>
    </message>
    <message>
        <source>Wczytaj obraz</source>
        <translation>Load picture</translation>
    </message>
    <message>
        <source>Wykrywaj obiekt</source>
        <translation>Detect object</translation>
    </message>
    <message>
        <source>Oblicz moment bezwladności</source>
        <translation>Compute moment of inertia</translation>
    </message>
    <message>
        <source>Obraz</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Postęp</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Dane</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Masa bryły [kg]</source>
        <translation>Body mass [kg]</translation>
    </message>
    <message>
        <source>Wzorcowa odległość [m]</source>
        <translation>Reference length [m]</translation>
    </message>
    <message>
        <source>Czułość wykrywania obiektu</source>
        <translation>Detection sensitivity</translation>
    </message>
    <message>
        <source>Wynik</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Moment</source>
        <translation>Moment</translation>
    </message>
    <message>
        <source>[kg*m^2]</source>
        <translation>[kg*m^2]</translation>
    </message>
    <message>
        <source>Rodzaj osi</source>
        <translation>Axis kind</translation>
    </message>
    <message>
        <source>Prostopadła</source>
        <translation>Polar</translation>
    </message>
    <message>
        <source>Pionowa</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>Pozioma</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Wybierz</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>bryły wynosi:</source>
        <translation>of the body is:</translation>
    </message>
    <message>
        <source>Skośna</source>
        <translation>Oblique</translation>
    </message>
    <message>
        <source>Kąt nachylenia [deg]</source>
        <translation>Inclination [deg]</translation>
    </message>
    <message>
        <source> bezwładności </source>
        <translation> of inertia </translation>
    </message>
    <message>
        <source>Odśwież</source>
        <translation>Refresh</translation>
    </message>
</context>
</TS>

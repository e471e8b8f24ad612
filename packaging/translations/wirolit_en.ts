<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pl">
<context>
    <name>wirolit::AccessibleNames</name>
    <message>
        <source>Otwiera plik z obrazem bryły</source>
        <translation>Opens a picture file of the body</translation>
    </message>
    <message>
        <source>Obraz bryły</source>
        <translation>Picture of the body</translation>
    </message>
    <message>
        <source>Po naciśnięciu Wybierz wskazany punkt obrazu ustawia oś</source>
        <translation>After Choose, the point given on the picture places the axis</translation>
    </message>
    <message>
        <source>Postęp wykrywania i obliczania</source>
        <translation>Progress of the detection and the computation</translation>
    </message>
    <message>
        <source>Od 0 do 100 procent</source>
        <translation>From 0 to 100 per cent</translation>
    </message>
    <message>
        <source>Masa bryły w kilogramach</source>
        <translation>Body mass in kilograms</translation>
    </message>
    <message>
        <source>Wzorcowa odległość w metrach</source>
        <translation>Reference length in metres</translation>
    </message>
    <message>
        <source>Rzeczywista odległość od pierwszego do ostatniego wiersza bryły</source>
        <translation>The real distance from the body&apos;s first row to its last</translation>
    </message>
    <message>
        <source>Czułość wykrywania obiektu</source>
        <translation>Detection sensitivity</translation>
    </message>
    <message>
        <source>Próg od 0 do 765: piksel, którego suma czerwieni, zieleni i błękitu nie przekracza progu, należy do bryły</source>
        <translation>Threshold from 0 to 765: a pixel whose red, green and blue add up to at most the threshold belongs to the body</translation>
    </message>
    <message>
        <source>Wyznacza piksele bryły według czułości wykrywania</source>
        <translation>Finds the body&apos;s pixels by the detection sensitivity</translation>
    </message>
    <message>
        <source>Oblicza moment bezwładności bryły względem wybranej osi</source>
        <translation>Computes the body&apos;s moment of inertia about the chosen axis</translation>
    </message>
    <message>
        <source>Moment bezwładności bryły w kilogramach razy metr kwadrat</source>
        <translation>Moment of inertia of the body in kilogram square metres</translation>
    </message>
    <message>
        <source>Wynik obliczeń</source>
        <translation>The computed result</translation>
    </message>
    <message>
        <source>Oś prostopadła do obrazu przez wskazany punkt</source>
        <translation>Axis perpendicular to the picture through the given point</translation>
    </message>
    <message>
        <source>Pionowa oś obrazu przez wskazany punkt</source>
        <translation>Vertical axis of the picture through the given point</translation>
    </message>
    <message>
        <source>Pozioma oś obrazu przez wskazany punkt</source>
        <translation>Horizontal axis of the picture through the given point</translation>
    </message>
    <message>
        <source>Oś obrazu przez wskazany punkt, nachylona do poziomu pod kątem nachylenia</source>
        <translation>Axis of the picture through the given point, at the inclination from the horizontal</translation>
    </message>
    <message>
        <source>Kąt nachylenia osi skośnej w stopniach</source>
        <translation>Inclination of the oblique axis in degrees</translation>
    </message>
    <message>
        <source>Od poziomu; dodatni kąt opada w prawo</source>
        <translation>From the horizontal; a positive angle descends to the right</translation>
    </message>
    <message>
        <source>Przyjmuje zaznaczony rodzaj osi; potem wskaż punkt osi na obrazie</source>
        <translation>Takes the checked axis kind; then give the axis&apos;s point on the picture</translation>
    </message>
    <message>
        <source>Pokazuje obraz od nowa i zdejmuje oś</source>
        <translation>Shows the picture afresh and removes the axis</translation>
    </message>
</context>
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

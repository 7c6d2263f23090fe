#pragma once

// Where the keyboard goes. As on the Mac, a click never gives a button the keyboard focus (Tab still does):
// a button pressed with the mouse must not keep the focus, or the next Space typed for a field would press
// it.
class Teclado {
public:
    // Gives the application the style that says so. Call once the application exists and before any widget is
    // made: buttons read it when they are created. Calling it again changes nothing.
    static void instalar();
};

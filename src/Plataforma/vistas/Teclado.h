#pragma once

// Where the keyboard goes. As on the Mac, a click never gives a button the keyboard focus (Tab still does):
// a button pressed with the mouse must not keep the focus, or the next Space typed for a field would press
// it. For the same reason, when the widget holding the focus goes away (hidden, disabled, its screen
// replaced), the focus does not pass on to the next button of the chain, as Qt would hand it: it stays with
// the window, where Space and Return press nothing. The same style ends a closed combo box's text in "…"
// where it does not fit.
class Teclado {
public:
    // Gives the application the style that says so and the watch over focus moves. Call once the application
    // exists and before any widget is made: buttons read it when they are created. Calling it again changes
    // nothing.
    static void instalar();
};

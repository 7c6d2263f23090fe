#pragma once

// Native Apple sign-in needs the maker's platform; here it never is. The sign-in screens then take the web
// sign-in with Apple.
namespace AppleNativo {
bool disponible();
}

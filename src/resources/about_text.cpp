// Text #130 (a freeware notice and the licence), and the About dialog's other lines.
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::resources {

namespace {

// clang-format off
constexpr std::u16string_view kAboutText =
    u"Zubrel Registry Editor is freeware.\r\n\r\n"
    u"You may use it on as many handheld devices as you wish, at home and at work, without "
    u"paying anything and without registering. You may give copies to others, put it on a "
    u"web site or a disc, and include it in a collection of programs, providing that you "
    u"pass it on whole and unchanged, with this text, and that you ask no money for the "
    u"program itself.\r\n\r\n"
    u"The editor works directly on the registry of your device. The registry holds the "
    u"settings of the system and of every installed program; a wrong change can stop a "
    u"program, or the device itself, from working, and a deleted key cannot be brought "
    u"back. Before you change anything, export the keys you intend to edit, so that you "
    u"can put them back if something goes wrong. Do not delete or rename keys whose "
    u"purpose you do not know.\r\n\r\n"
    u"Questions, suggestions and reports of faults are welcome at the product page shown "
    u"above. Please name the version of the editor and the model of your device when you "
    u"write. The editor sends nothing anywhere: it works only on your registry, your files "
    u"and the clipboard.\r\n\r\n"
    u"The program is distributed under the following licence agreement.\r\n\r\n"
    u"MIT License\r\n\r\n"
    u"Copyright (c) 2026 The Zubrel Registry Editor developers\r\n\r\n"
    u"Permission is hereby granted, free of charge, to any person obtaining a copy of this "
    u"software and associated documentation files (the \"Software\"), to deal in the "
    u"Software without restriction, including without limitation the rights to use, copy, "
    u"modify, merge, publish, distribute, sublicense, and/or sell copies of the Software, "
    u"and to permit persons to whom the Software is furnished to do so, subject to the "
    u"following conditions:\r\n\r\n"
    u"The above copyright notice and this permission notice shall be included in all "
    u"copies or substantial portions of the Software.\r\n\r\n"
    u"THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, "
    u"INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A "
    u"PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT "
    u"HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF "
    u"CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE "
    u"OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.";
// clang-format on

}  // namespace

// Knows a single id. For any other it returns a default view, whose size is 0 and whose data() is
// null, so a caller must test for empty before handing the pointer on. The text itself is a
// literal, so the view stays valid for the whole run. Its paragraphs are parted by CR LF pairs.
std::u16string_view FindText(std::uint32_t id) {
    return id == kAboutTextId ? kAboutText : std::u16string_view();
}

// Joined at compile time from adjacent literals, so ZUBREL_VERSION must be a macro that expands to
// a quoted string; a bare number would not compile. An unprefixed string takes the u prefix of its
// neighbours. The blank before the macro name has to stay, since without it the name would be read
// as a literal suffix. The blanks inside the quotes set the version off from the words around it.
std::u16string_view AboutVersionLine() {
    return u"Version " ZUBREL_VERSION " for Pocket PC";
}

// First half of one sentence that runs on in AboutCreditLine2. There is no blank at the end, so
// code that joins the two on one line has to add one.
std::u16string_view AboutCreditLine1() {
    return u"Written by the Zubrel";
}

// Makes sense only straight after AboutCreditLine1; change the wording of the two together.
std::u16string_view AboutCreditLine2() {
    return u"Registry Editor team";
}

// The notice in kAboutText sends readers to the product page "shown above", so the dialog has to
// show this line higher than that text.
std::u16string_view ProductPageUrl() {
    return u"http://www.zubrel.example/Products";
}

}  // namespace zubrel::resources

// Qt's own texts in the wizard (the buttons of the message boxes, the file
// dialogs) follow the language of the program's texts, so a German question
// is not answered with English buttons.
#pragma once

namespace wizard {

// Installs Qt's translation for the language of the language table (0
// English, 1 French, 2 German, 3 Italian, 4 Spanish) in place of the one
// installed before. English and unknown indexes need none. False when Qt's
// translation for the language is not installed (Qt's texts stay English).
bool UseQtTextsFor(int languageIndex);

}  // namespace wizard

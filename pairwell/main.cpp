// Pairwell: binds the session and schedule file types to Quarrymind or its client edition.
#include <clocale>

#include "pairwell/URelationForm.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Application->Initialize(argc, argv);
  Application->Title = "Pairwell";
  TRelationForm* form = nullptr;
  Application->CreateForm(form);
  Application->Run();
  Application->Destroy();
  return 0;
}

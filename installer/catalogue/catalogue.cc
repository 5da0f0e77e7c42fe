/*
 * Reads the keyboard catalogue through caller-owned buffers. ListCatalogue splits the
 * [OptionsTextENG] section into labels, kept sorted with CompareLabels, and a label-to-key map.
 * LookupCatalogue reads one value of a named section by key.
 */
#include "installer/catalogue/catalogue.h"

#include <cstring>

int CompareLabels(const CString& a, const CString& b) {
  const auto* x = reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(a));
  const auto* y = reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(b));
  const int length = a.GetLength() < b.GetLength() ? a.GetLength() : b.GetLength();
  for (int i = 0; i < length; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  if (a.GetLength() == b.GetLength()) return 0;
  return a.GetLength() < b.GetLength() ? -1 : 1;
}

void ListCatalogue(const CString& current_directory, char* buffer, CStringList& labels,
                   CMapStringToString& label_to_key) {
  const CString path = current_directory + "\\Keyboard.ini";
  GetPrivateProfileSectionA("OptionsTextENG", buffer, kCatalogueSectionSize, path);

  // The section comes back as zero-ended key=value strings, with an empty string after the last;
  // each step moves past one string and its zero.
  for (const char* entry = buffer; *entry != '\0'; entry += std::strlen(entry) + 1) {
    const char* equals = std::strchr(entry, '=');
    if (equals == nullptr) continue;  // not an entry, or one cut short before its "="
    const CString key(entry, static_cast<int>(equals - entry));
    const CString value(equals + 1);
    // Drops the first and last characters, the quotes, so a 7-character value gives a 5-character
    // label; a value shorter than two characters gives the empty label.
    const CString label = value.GetLength() < 2 ? CString() : value.Mid(1, value.GetLength() - 2);

    label_to_key.SetAt(label, key);

    POSITION position = labels.GetHeadPosition();
    while (position != nullptr) {
      // GetNext has already moved position on, so here keeps the element just compared; inserting
      // before the first greater label keeps equal labels in file order.
      POSITION here = position;
      if (CompareLabels(labels.GetNext(position), label) > 0) {
        position = here;
        break;
      }
    }
    if (position == nullptr) {
      labels.AddTail(label);
    } else {
      labels.InsertBefore(position, label);
    }
  }
}

CString LookupCatalogue(const CString& sourceDirectory, LPCSTR section, const CString& key,
                        char* buffer) {
  // No separator is added here, so sourceDirectory must already end in one.
  const CString path = sourceDirectory + "keyboard.ini";
  GetPrivateProfileStringA(section, key, "error", buffer, kCatalogueValueSize, path);
  return CString(buffer);
}

/*
 * Keeps two tables keyed by id, one of dialog templates and one of icons. ResourceRegistration
 * constructors fill them, and the Find, All and ProgramIcon functions read them. Each table is a
 * function-local static map, so it exists before the first registration, whatever order static
 * initialisers run in. Because std::map keeps its entries sorted by id, the All functions return
 * them in id order and the first entry is the lowest id.
 */
#include "framework/resources.h"

#include <map>

namespace framework {
namespace {

// Function-local so that registrations from any static initialiser find them.
std::map<UINT, const DialogTemplate*>& Dialogs() {
  static std::map<UINT, const DialogTemplate*> dialogs;
  return dialogs;
}

std::map<UINT, const IconResource*>& Icons() {
  static std::map<UINT, const IconResource*> icons;
  return icons;
}

template <typename T>
std::vector<const T*> All(const std::map<UINT, const T*>& table) {
  std::vector<const T*> all;
  for (const auto& [id, resource] : table) all.push_back(resource);
  return all;
}

template <typename T>
const T* Find(const std::map<UINT, const T*>& table, UINT id) {
  auto it = table.find(id);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(UINT id) { return Find(Dialogs(), id); }
const IconResource* FindIcon(UINT id) { return Find(Icons(), id); }

std::vector<const DialogTemplate*> AllDialogTemplates() { return All(Dialogs()); }
std::vector<const IconResource*> AllIcons() { return All(Icons()); }

// The first entry of the sorted map is the icon with the lowest id.
const IconResource* ProgramIcon() { return Icons().empty() ? nullptr : Icons().begin()->second; }

const IconResource* IconFromHandle(HICON icon) {
  return reinterpret_cast<const IconResource*>(icon);
}

ResourceRegistration::ResourceRegistration(const DialogTemplate& dialog) {
  // Only the address is stored, so the registered object must outlive every lookup; a second
  // registration with the same id replaces the first.
  Dialogs()[dialog.id] = &dialog;
}

ResourceRegistration::ResourceRegistration(const IconResource& icon) { Icons()[icon.id] = &icon; }

}  // namespace framework

// Registries for tests that need the registry to fail.
//
// RegistryWrapper forwards every call to another Registry; a test derives from
// it and overrides only what it breaks. FaultyRegistry fails chosen calls, by
// kind, key and value, or by ordinal:
//
//   auto store = nt::MakeMemoryRegistry();
//   nt::FaultyRegistry faulty(*store);
//   // the first open of the Preload key
//   faulty.Fail({.call = "RegOpenKeyExA", .key = "HKCU\\Keyboard Layout\\Preload",
//                .occurrence = 1}, ERROR_ACCESS_DENIED);
//   // every write of "Layout Text", in any key
//   faulty.Fail({.call = "RegSetValueExA", .value = "Layout Text"}, ERROR_DISK_FULL);
//   faulty.FailCall(7, ERROR_REGISTRY_IO_FAILED);  // the 7th call, whatever it is
//   faulty.DenyFullAccess("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts");
//   nt::ScopedServices scope({.registry = &faulty});
//
// A failed call returns its code without reaching the wrapped registry; the
// Reg* calls then set the thread's last error to it as for any failure.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "nt/registry.h"

namespace nt {

class RegistryWrapper : public Registry {
 public:
  explicit RegistryWrapper(Registry& target) : target_(target) {}

  LONG OpenKey(HKEY key, LPCSTR sub_key, REGSAM access, PHKEY result) override {
    return target_.OpenKey(key, sub_key, access, result);
  }
  LONG CreateKey(HKEY key, LPCSTR sub_key, LPCSTR key_class, REGSAM access, PHKEY result,
                 LPDWORD disposition) override {
    return target_.CreateKey(key, sub_key, key_class, access, result, disposition);
  }
  LONG EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPSTR key_class,
               LPDWORD class_length) override {
    return target_.EnumKey(key, index, name, name_length, key_class, class_length);
  }
  LONG EnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD type, LPBYTE data,
                 LPDWORD data_length) override {
    return target_.EnumValue(key, index, name, name_length, type, data, data_length);
  }
  LONG QueryValue(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD data_length) override {
    return target_.QueryValue(key, name, type, data, data_length);
  }
  LONG SetValue(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD data_length) override {
    return target_.SetValue(key, name, type, data, data_length);
  }
  LONG DeleteValue(HKEY key, LPCSTR name) override { return target_.DeleteValue(key, name); }
  LONG DeleteKey(HKEY key, LPCSTR sub_key) override { return target_.DeleteKey(key, sub_key); }
  LONG CloseKey(HKEY key) override { return target_.CloseKey(key); }
  LONG Transact(HKEY root, const std::function<LONG()>& body) override {
    return target_.Transact(root, body);
  }

 protected:
  Registry& target_;
};

// Which calls a fault breaks; a field left as it is matches every call.
struct RegistryCall {
  // The call's Win32 name: "RegOpenKeyExA", "RegSetValueExA", …; empty: any call.
  std::string call = "";
  // The key it acts on: the key opened or created, else the key of the
  // handle. "HKLM\\…", "HKEY_CURRENT_USER\\…" or a root alone; letter case
  // does not count. Empty: any key.
  std::string key = "";
  // The value a query, write or delete names, letter case counting; a call
  // that names no value never matches one. Unset: any value or none.
  std::optional<std::string> value = std::nullopt;
  // Of the calls that match from the moment the fault is set, only the
  // `occurrence`th (from 1); 0: every one.
  int occurrence = 0;
};

class FaultyRegistry : public RegistryWrapper {
 public:
  explicit FaultyRegistry(Registry& target) : RegistryWrapper(target) {}

  // The `n`th call through this wrapper (from 1, every Reg* call counted)
  // fails with `code`.
  void FailCall(int n, LONG code);
  // The calls that `which` selects fail with `code`.
  void Fail(const RegistryCall& which, LONG code);
  // Opening or creating `key_name` ("HKLM\\…", "HKEY_CURRENT_USER\\…" or a
  // root alone) with any write access fails with ERROR_ACCESS_DENIED; reading
  // it still works.
  void DenyFullAccess(const std::string& key_name);
  // Drops every rule; the calls made so far stay counted.
  void ClearFaults();

  // The calls made so far, in order, by their Win32 names.
  const std::vector<std::string>& calls() const { return calls_; }
  // The full name of the key behind a handle opened through this wrapper
  // ("HKEY_LOCAL_MACHINE\\SYSTEM\\…"); empty when unknown.
  std::string KeyNameOf(HKEY key) const;

  LONG OpenKey(HKEY key, LPCSTR sub_key, REGSAM access, PHKEY result) override;
  LONG CreateKey(HKEY key, LPCSTR sub_key, LPCSTR key_class, REGSAM access, PHKEY result,
                 LPDWORD disposition) override;
  LONG EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPSTR key_class,
               LPDWORD class_length) override;
  LONG EnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD type, LPBYTE data,
                 LPDWORD data_length) override;
  LONG QueryValue(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD data_length) override;
  LONG SetValue(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD data_length) override;
  LONG DeleteValue(HKEY key, LPCSTR name) override;
  LONG DeleteKey(HKEY key, LPCSTR sub_key) override;
  LONG CloseKey(HKEY key) override;

 private:
  struct Rule {
    RegistryCall which;  // its key as a folded full name
    LONG code;
    int seen = 0;
  };

  // Counts the call on the key named `key` (empty when unknown) and, for the
  // value calls, `value`; gives the code it must fail with, or ERROR_SUCCESS.
  LONG Injected(const char* call, const std::string& key, const char* value = nullptr);
  // The fault for opening the key named `name` with `access`, if denied.
  LONG Denied(const std::string& name, REGSAM access) const;
  std::string ChildName(HKEY key, LPCSTR sub_key) const;
  // The name of the key behind `key` when a rule may ask for it, else empty.
  std::string RuleKeyName(HKEY key) const;

  std::vector<std::string> calls_;
  std::map<int, LONG> numbered_;
  std::vector<Rule> rules_;
  std::vector<std::string> denied_;  // folded full key names
  std::unordered_map<HKEY, std::string> names_;
};

}  // namespace nt

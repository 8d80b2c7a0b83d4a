// The settings store: one product's string values under HKEY_CURRENT_USER, and the chart's date
// set kept there as eight values (Day_0, disp_0, ... Day_3, disp_3).
//
// Texts are 8-bit here and converted to and from wide text only at the registry calls, with
// mbstowcs and wcstombs in the program's locale; a text that does not convert counts as not
// read or not written. A value of more than kSettingReadChars - 1 characters reads as absent.
#pragma once

#include <cstddef>
#include <string>

#include "platform/coredll.h"
#include "platform/registry_store.h"

// The output buffer of ReadSetting, terminator included.
inline constexpr std::size_t kSettingTextBytes = 256;
// The most characters a value may take when read, terminator included.
inline constexpr std::size_t kSettingReadChars = 128;
// The most characters of a text converted to wide text; longer texts are cut there.
inline constexpr std::size_t kSettingWideChars = 256;

inline constexpr const char* kProductName = "Wavecycle";

// "Software\Talvin\" followed by the product name; false when the name does not convert.
bool SettingsKeyPath(const char* productName, std::wstring& path);

// Writes one REG_SZ value into the product's key, creating the key on first use.
// 1 when the value was written, 0 when it was not.
int WriteSetting(const char* valueName, const char* valueText, const char* productName);

// Reads one value of the product's key into `out` as terminated 8-bit text: 1 when read; 0
// when the key or value is missing, too long, or does not convert, with `out` unchanged.
int ReadSetting(const char* valueName, char (&out)[kSettingTextBytes], const char* productName);

// The date set: entry 0 the chart date, 1 to 3 the persons. Values are taken as stored, with
// no range checks.
inline constexpr int kDateSetEntries = 4;
using EntryValues = LONG[kDateSetEntries];

inline constexpr LONG kDefaultDay = 26;
inline constexpr LONG kDefaultMonth = 7;
inline constexpr LONG kDefaultYear = 1975;
inline constexpr LONG kDefaultShown[kDateSetEntries] = {1, 1, 0, 0};

// What LoadDateSet found where the store's file should be: the registry's own word on it.
using StoreStatus = platform::RegistryStoreStatus;

// Every entry to its default, then each date field and chart switch the store holds over it,
// all eight from one read of the store.
StoreStatus LoadDateSet(EntryValues& month, EntryValues& day, EntryValues& year,
                        EntryValues& shown);

// For a store that LoadDateSet found Unreadable: copies it aside, so the save that replaces it
// loses nothing, and says in one line on standard error which file was kept and that the
// defaults are shown. For one it found Failed (it cannot be opened or read): says so, at once.
void KeepUnreadableStore(const StoreStatus& status);

// Writes the eight values as one replace of the store's file: all of them or, when any write
// fails, none, with one line on standard error naming the store's file and the reason; the
// result is then false.
bool SaveDateSet(const EntryValues& month, const EntryValues& day, const EntryValues& year,
                 const EntryValues& shown);

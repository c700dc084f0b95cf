/*
 * Lets registration run in tests without touching a real registry: writes are kept in call order,
 * and the other two calls are only counted.
 */
#pragma once

#include "system_integration/registry_plan.h"

#include <optional>
#include <vector>

// Records the registry writes; fails the write at fail_at (0-based) with a description.
class FakeWindowsShell : public system_integration::WindowsShell {
public:
    std::vector<system_integration::RegistryWrite> writes;
    std::optional<std::size_t> fail_at;
    int icon_refreshes = 0;
    int settings_pages = 0;

    void set_value(const std::wstring& key_path, const std::wstring& name, const std::wstring& value) override
    {
        // The check comes before the push, so the failing write is not recorded: with fail_at 16,
        // writes stays at 16 entries.
        if (fail_at && writes.size() == *fail_at)
            throw system_integration::RegistryError(L"Access is denied.");
        writes.push_back({key_path, name, value});
    }
    void refresh_shell_icons() override { ++icon_refreshes; }
    void open_default_apps_page() override { ++settings_pages; }
};

/*
 * Writes the given text under the resources folder and deletes it on destruction, so the object
 * must outlive any load that uses `path`, which leaves out the extension.
 */
#pragma once
// A template written into the resources for one test (unique name, removed afterwards).
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/Application.h"
#include "engine/Resources.h"

struct FixtureTemplate {
    explicit FixtureTemplate(const std::string& json, const std::string& ext = ".json") {
        static std::atomic<int> counter{0};
        // The process id separates test programs running side by side, the counter the fixtures
        // within one.
        path = "TestFixtures/f" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        file = engine::Application::resourcesPath() + "/" + path + ext;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << json;
    }
    ~FixtureTemplate() {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    std::string path, file;
};

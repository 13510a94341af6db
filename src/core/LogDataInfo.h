#pragma once
// One captured log message, as the debug overlay keeps it.
#include <string>

#include "engine/Log.h"

struct LogDataInfo {
    std::string log;
    engine::LogType logType;
    std::string logStrace;
    LogDataInfo(std::string log_, std::string stackTrace, engine::LogType type)
        : log(std::move(log_)), logType(type), logStrace(std::move(stackTrace)) {}
};

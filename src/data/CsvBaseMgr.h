#pragma once
// Base of an owner of one CSV table read from a built-in resource on first use.
#include <cstdint>
#include <string>
#include <vector>

#include "data/CsvDataTools.h"

template <class T>
class CsvBaseMgr {
public:
    virtual ~CsvBaseMgr() = default;

    // Every record, in table order.
    std::vector<T*> GetData() {
        Load();
        std::vector<T*> out;
        out.reserve(Datas.size());
        for (auto& [id, record] : Datas) out.push_back(&record);
        return out;
    }
    // The record with `id`, or null.
    T* GetSingleData(int32_t id) {
        Load();
        return Datas.Find(id);
    }

    OrderedMap<int32_t, T> Datas;

protected:
    // The table's resource path.
    virtual std::string filePath() const = 0;

private:
    void Load() {
        if (loaded_) return;
        loaded_ = true;
        Datas = CsvDataTools::ReadCsvData<T>(filePath());
    }
    bool loaded_ = false;
};

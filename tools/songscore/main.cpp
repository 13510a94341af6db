// songscore: our song scores (content/songs/*.song) -> what the build and the chart work need.
//
//   songscore onsets FILE            true note starts in audio seconds, one a line (a chord is one)
//   songscore tempo FILE             beats per minute
//   songscore length FILE            seconds of the rendered song, ring-out included
//   songscore midi FILE OUT.mid      the score as a MIDI file for the synthesiser
//   songscore master IN.wav OUT.wav SECONDS
//                                    the synthesiser's rendering cut, levelled, as 16-bit PCM
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Master.h"
#include "Score.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: songscore onsets FILE | tempo FILE | length FILE | midi FILE OUT.mid |\n"
                 "       master IN.wav OUT.wav SECONDS\n");
    return 2;
}

bool ReadAll(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

// Written next to the target and renamed, so a failed step never leaves half a file behind.
bool WriteAll(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), std::streamsize(bytes.size()))) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1];
    if (command == "master") {
        if (argc != 5) return Usage();
        std::string bytes, error;
        if (!ReadAll(argv[2], &bytes)) {
            std::fprintf(stderr, "songscore: cannot read %s\n", argv[2]);
            return 1;
        }
        auto pcm = songscore::ReadWav(bytes, &error);
        double seconds = std::strtod(argv[4], nullptr);
        if (!pcm) {
            std::fprintf(stderr, "songscore: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        if (!(seconds > 0 && seconds < 3600)) return Usage();
        songscore::Master(*pcm, seconds);
        if (!WriteAll(argv[3], songscore::WriteWav16(*pcm))) {
            std::fprintf(stderr, "songscore: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }

    std::vector<std::string> errors;
    auto score = songscore::ParseFile(argv[2], &errors);
    if (!score) {
        for (const auto& e : errors) std::fprintf(stderr, "%s:%s\n", argv[2], e.c_str());
        return 1;
    }
    if (command == "onsets" && argc == 3) {
        for (double t : score->Onsets()) std::printf("%.6f\n", t);
    } else if (command == "tempo" && argc == 3) {
        std::printf("%g\n", score->tempo);
    } else if (command == "length" && argc == 3) {
        std::printf("%.6f\n", score->LengthSeconds());
    } else if (command == "midi" && argc == 4) {
        if (!WriteAll(argv[3], songscore::ToMidi(*score))) {
            std::fprintf(stderr, "songscore: cannot write %s\n", argv[3]);
            return 1;
        }
    } else {
        return Usage();
    }
    return 0;
}

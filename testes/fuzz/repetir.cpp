// Runs the fuzz target over every file given (or found in the folders given),
// so the corpus is replayed on every test run, also without libFuzzer.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    size_t n = 0;
    auto rodar = [&](const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::string s = ss.str();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        ++n;
    };
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& e : fs::recursive_directory_iterator(argv[i]))
                if (e.is_regular_file()) rodar(e.path());
        } else {
            rodar(argv[i]);
        }
    }
    std::cout << n << " entradas sem falha\n";
    return 0;
}

#pragma once
// The service's SQLite database: one connection shared by every request,
// serialised by a lock, with statements always prepared from fixed SQL text
// and values bound as parameters.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "comum/resultado.hpp"

// One prepared statement. Errors are kept and reported by `status`, so a
// sequence of binds and steps needs one check at the end.
class Comando {
public:
    Comando(sqlite3* db, const char* sql);
    ~Comando();
    Comando(const Comando&) = delete;
    Comando& operator=(const Comando&) = delete;

    Comando& ligar(int i, int64_t v);
    Comando& ligar(int i, std::string_view v);
    Comando& ligarBlob(int i, std::string_view v);
    Comando& ligarNulo(int i);
    Comando& ligar(int i, const std::optional<int64_t>& v) { return v ? ligar(i, *v) : ligarNulo(i); }

    // Steps once: true while a row is available.
    bool proximaLinha();
    // Steps to the end.
    Status executar();

    int64_t inteiro(int coluna) const;
    std::string texto(int coluna) const;
    bool nulo(int coluna) const;

    Status status() const;

private:
    void falhou(int rc);
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    std::optional<Erro> erro_;
};

class Banco {
public:
    static Resultado<std::unique_ptr<Banco>> abrir(const std::filesystem::path& arquivo);
    ~Banco();

    // Every use of the connection happens under this lock.
    std::unique_lock<std::mutex> travar() { return std::unique_lock(trava_); }

    // `sql` is always a literal of the code, never text built from input.
    Comando preparar(const char* sql) { return Comando(db_, sql); }
    // Runs `corpo` inside one write transaction; rolls back when it fails.
    Status transacao(const std::function<Status()>& corpo);

    int64_t ultimoId() const { return sqlite3_last_insert_rowid(db_); }
    int alteracoes() const { return sqlite3_changes(db_); }

private:
    explicit Banco(sqlite3* db) : db_(db) {}
    Status exec(const char* sql);
    Status criarEsquema();
    sqlite3* db_;
    std::mutex trava_;
};

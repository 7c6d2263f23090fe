#pragma once

// A gateway a test starts for itself, on a loopback port the system picks (port 0): the port is read from the
// gateway's "listening on" log line, so no other process can take it between a look and the start, and the
// test waits for that line instead of trying to connect again and again. Stopped, it must end cleanly: a
// gateway built with the sanitizers that reports a fault, or a leak as it ends, fails the test.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace prueba {

class GatewayHijo {
public:
    // `ajustes` are its whole environment, KEY=VALUE (PELMARO_ESCUCHA is set here, and the sanitizers'
    // options are passed on).
    GatewayHijo(const std::string& binario, std::vector<std::string> ajustes) {
        int tubo[2];
        if (pipe2(tubo, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe for the gateway's log");
        }
        ajustes.push_back("PELMARO_ESCUCHA=127.0.0.1:0");
        for (const char* nombre : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* valor = std::getenv(nombre)) {
                ajustes.push_back(std::string(nombre) + "=" + valor);
            }
        }
        std::vector<char*> envp;
        for (auto& a : ajustes) {
            envp.push_back(a.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t acciones;
        posix_spawn_file_actions_init(&acciones);
        posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDERR_FILENO);
        char* argv[] = {const_cast<char*>(binario.c_str()), nullptr};
        const int r = posix_spawn(&pid_, binario.c_str(), &acciones, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&acciones);
        close(tubo[1]);
        if (r != 0) {
            close(tubo[0]);
            throw std::runtime_error("the gateway did not start");
        }
        lectura_ = tubo[0];
        // Its log up to the line that names the port; a gateway that ends first closes the pipe.
        std::string log;
        const std::string marca = "listening on ";
        std::size_t linea = std::string::npos;
        while ((linea = log.find(marca)) == std::string::npos || log.find('\n', linea) == std::string::npos) {
            char bloque[4096];
            const ssize_t n = read(lectura_, bloque, sizeof bloque);
            if (n <= 0) {
                parar();
                throw std::runtime_error("the gateway ended before it listened:\n" + log);
            }
            log.append(bloque, static_cast<std::size_t>(n));
        }
        const std::size_t fin = log.find('\n', linea);
        const std::size_t dosPuntos = log.rfind(':', fin);
        puerto = static_cast<unsigned short>(std::stoi(log.substr(dosPuntos + 1, fin - dosPuntos - 1)));
        std::fwrite(log.data(), 1, log.size(), stderr);
        // The rest of its log goes on to the test's own, so the gateway never blocks on a full pipe.
        desague_ = std::thread([fd = lectura_] {
            char bloque[4096];
            ssize_t n = 0;
            while ((n = read(fd, bloque, sizeof bloque)) > 0) {
                std::fwrite(bloque, 1, static_cast<std::size_t>(n), stderr);
            }
        });
    }

    ~GatewayHijo() { parar(); }
    GatewayHijo(const GatewayHijo&) = delete;
    GatewayHijo& operator=(const GatewayHijo&) = delete;

    unsigned short puerto = 0;

private:
    void parar() {
        int estado = 0;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, &estado, 0);
            pid_ = 0;
        }
        if (desague_.joinable()) {
            desague_.join();
        }
        if (lectura_ >= 0) {
            close(lectura_);
            lectura_ = -1;
        }
        // Its log, the sanitizers' reports among it, went to the test's own above. One that never listened
        // has already failed its start.
        EXPECT_TRUE(puerto == 0 || (WIFEXITED(estado) && WEXITSTATUS(estado) == 0))
            << "the gateway did not end cleanly when stopped (status " << estado << ")";
    }

    pid_t pid_ = 0;
    int lectura_ = -1;
    std::thread desague_;
};

} // namespace prueba

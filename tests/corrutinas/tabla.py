#!/usr/bin/env python3
"""The coroutine check over a table of snippets: each bad shape is refused with its rule, each safe form and
look-alike passes. Usage: tabla.py CHECK"""
import importlib.machinery
import importlib.util
import sys

cargador = importlib.machinery.SourceFileLoader("revisar", sys.argv[1])
especificacion = importlib.util.spec_from_loader("revisar", cargador)
revisar = importlib.util.module_from_spec(especificacion)
cargador.exec_module(revisar)

# (snippet inside a coroutine's body, the rules it breaks)
CASOS = [
    # rule 2: a lambda capturing by copy, or a braced list, in a full expression that awaits
    ("co_await QtConcurrent::run([programa, argumentos] { return correr(programa, argumentos); });", [2]),
    ("r = usar([c] { return c.valor(); }) + co_await tomar(x);", [2]),
    ("r = co_await tomar(x) + usar([c = std::move(c)] { return c.valor(); });", [2]),
    ("co_await llamar(std::function<int()>([=] { return n; }));", [2]),
    ("auto t = co_await bd_.ejecutar(ContextoBd{\"auth_gateway\", \"{}\", \"\", \"\"}, consulta);", [2]),
    ("co_await tomarLista({a, b});", [2]),
    ("co_return co_await bd_.usar([this, sql](ConexionBd& c) {\n    return c.consulta(sql);\n});", [2]),
    ("if (co_await tomar(Solo{texto}))\n    hacer();", [2]),
    # safe: what the compiler keeps right
    ("co_await guardarSobre(*rest_, QStringLiteral(\"proyectos\"), p, a, [](const Proyecto& p) { return p.aJson(); });",
     []),
    ("auto filas = co_await bd_.usar([&](ConexionBd& c) { return leer(c); });", []),
    ("co_await servidor->escuchar([this, &estado] { hacer(); });", []),
    ("co_await tomar(Contado(), QString(\"texto\"), std::string(sql), QStringLiteral(\"x\"), hacer());", []),
    ("co_await tomarAgregado({});", [2]),
    ("co_await tomar(Vacio{}, QString{\"texto\"});", [2]),
    ("auto leerFilas = [c](ConexionBd& x) { return leer(x, c); };\nauto filas = co_await bd_.usar(std::move(leerFilas));",
     []),
    ("connect(e, &E::terminada, this, [this, activa] { detener(activa); });\nco_await dormir();", []),
    ("const QStringList lista{a, b};\nco_await ejecutar(lista);", []),
    ("for (auto canal : {&A::social, &A::guia}) {\n    x = co_await escuchar(canal);\n}", []),
    ("{\n    Descarga d(archivo);\n    co_await d.bajar(url);\n}\nconst QString c = u'/' + n;", []),
    ("auto x = co_await f(1'000);\nauto g = [c] { return c; };", []),
    # rule 3: a co_await in a branch of a conditional expression
    ("QString token = token_ ? co_await token_() : ultimoToken_;", [3]),
    ("Contado o = c ? Contado() : co_await objeto();", [3]),
    ("usar(a, c ? co_await x() : y, b);", [3]),
    ("auto s = c ? (d ? co_await x() : y) : z;", [3]),
    # safe: an awaited condition, a negation, and conditionals with no await in a branch
    ("r = (co_await opcional()) ? 2 : 1;", []),
    ("if (!(co_await verdad()))\n    co_return;", []),
    ("const QString t = c ? a : b;\nco_await usar(t);", []),
    ("auto n = std::chrono::seconds(1);\nco_await esperar(Tipo::valor, n);", []),
    # rule 8: a QPointer of the coroutine tested by hand after an await
    ("QPointer<Store> vivo(this);\nconst auto perfil = co_await servidor->sesion();\nif (!vivo)\n    co_return;", [8]),
    ("QPointer<Store> vivo(&store);\nconst bool seguir = co_await preguntar(store);\nco_return seguir && !vivo.isNull();",
     [8]),
    ("QPointer<QWidget> donde(ventana);\nco_await dormir();\nif (donde)\n    donde->show();", [8]),
    ("auto vivo = QPointer(this);\nco_await dormir();\nif (vivo == nullptr)\n    co_return;", [8]),
    ("auto t = [](QPointer<Store> s) -> QCoro::Task<> {\n    co_await dormir();\n    if (s)\n        s->hacer();\n};",
     [8]),
    ("QPointer<Store> s(store);\ntry {\n    co_await llamar();\n} catch (const std::exception& e) {\n"
     "    if (s)\n        s->setError(e.what());\n}", [8]),
    ("QPointer<Store> vivo(this);\nwhile (true) {\n    co_await dormir();\n    if (vivo && listo)\n        break;\n}", [8]),
    # safe: the guard, a test before any await, a callback that runs elsewhere, a check kept on purpose
    ("QPointer<Store> vivo(this);\nconst auto perfil = co_await tras(vivo.data(), servidor->sesion());\n"
     "if (!vivo->hayEscrituras())\n    vivo->usar(perfil);", []),
    ("QPointer<Store> vivo(this);\nif (!vivo)\n    co_return;\nco_await dormir();", []),
    ("QPointer<Store> s(this);\nco_await dormir();\nconnect(a, &A::b, this, [s] {\n    if (s)\n        s->hacer();\n});",
     []),
    ("// vida a mano: the sign-in goes on into the store\n// without its screen\nQPointer<Vista> yo(this);\n"
     "co_await entrar();\nif (yo)\n    yo->listo();", []),
    ("QPointer<Vista> yo(this);\nco_await entrar();\n// vida a mano: only the screen's own line\nif (yo)\n    yo->listo();",
     []),
    ("co_await dormir();\nif (hoja_)\n    hoja_->close();\nif (!otroVivo)\n    co_return;", []),
    # the rules run inside coroutine lambdas too, and not in a comment or a text
    ("auto tarea = [](QString id) -> QCoro::Task<> {\n    co_await borrar(id) ? co_await a() : b;\n};", [3]),
    ("// co_await x ? co_await a() : b; co_await f([c] {});\nconst char* t = \"co_await f([c] {})\";", []),
]


def main():
    malos = 0
    for fragmento, reglas in CASOS:
        texto = "QCoro::Task<> f() {\n" + fragmento + "\n}\n"
        hallados = sorted({int(f.split("rule ")[1].rstrip(")")) for f in revisar.revisar("caso.cpp", texto)})
        if hallados != sorted(set(reglas)):
            malos += 1
            print(f"expected rules {reglas}, found {hallados} in:\n{fragmento}\n", file=sys.stderr)
    return 1 if malos else 0


if __name__ == "__main__":
    sys.exit(main())

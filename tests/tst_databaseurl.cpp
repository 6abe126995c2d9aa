#include "cconnection.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

class DatabaseUrlTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");

        const int sqlite = int(DatabaseUrl::Engine::SQLite);
        const int pg = int(DatabaseUrl::Engine::PostgreSQL);
        const int invalid = int(DatabaseUrl::Engine::Invalid);
        QTest::newRow("absolute sqlite") << u"sqlite:///var/lib/shop.db"_s << sqlite << u"/var/lib/shop.db"_s
                                         << QString() << -1 << QString() << QString();
        QTest::newRow("relative sqlite") << u"sqlite:data/shop.db"_s << sqlite
                                         << QDir::current().absoluteFilePath(u"data/shop.db"_s) << QString() << -1
                                         << QString() << QString();
        QTest::newRow("percent-encoded path") << u"sqlite:///tmp/my%20shop.db"_s << sqlite << u"/tmp/my shop.db"_s
                                              << QString() << -1 << QString() << QString();
        QTest::newRow("memory") << u"sqlite::memory:"_s << sqlite << u":memory:"_s << QString() << -1 << QString()
                                << QString();
        QTest::newRow("postgresql full") << u"postgresql://clerk:p%40ss@db.local:6543/shop"_s << pg << u"shop"_s
                                         << u"db.local"_s << 6543 << u"clerk"_s << u"p@ss"_s;
        QTest::newRow("postgresql defaults") << u"postgres://clerk@127.0.0.1/shop"_s << pg << u"shop"_s
                                             << u"127.0.0.1"_s << 5432 << u"clerk"_s << QString();
        QTest::newRow("unknown scheme") << u"mysql://x@y/z"_s << invalid << QString() << QString() << -1 << QString()
                                        << QString();
        QTest::newRow("sqlite without file")
            << u"sqlite:///"_s << invalid << QString() << QString() << -1 << QString() << QString();
        QTest::newRow("postgresql without host")
            << u"postgresql:///shop"_s << invalid << QString() << QString() << -1 << QString() << QString();
    }

    void parse()
    {
        QFETCH(QString, url);
        QFETCH(int, engine);
        const DatabaseUrl parsed = DatabaseUrl::parse(url);
        QCOMPARE(int(parsed.engine), engine);
        if (engine == int(DatabaseUrl::Engine::Invalid)) {
            QVERIFY(!parsed.error.isEmpty());
            return;
        }
        QTEST(parsed.databaseName, "database");
        QTEST(parsed.host, "host");
        QTEST(parsed.port, "port");
        QTEST(parsed.user, "user");
        QTEST(parsed.password, "password");
    }

    // init printed the password, and so did a refused connection.
    void maskedHidesThePassword_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("password") << u"postgresql://shop:s3cret@db.local:5432/quillon"_s
                                  << u"postgresql://shop:***@db.local:5432/quillon"_s;
        QTest::newRow("no password") << u"postgresql://shop@db.local/quillon"_s
                                     << u"postgresql://shop@db.local/quillon"_s;
        QTest::newRow("sqlite") << u"sqlite:///home/a:b/shop.db"_s << u"sqlite:///home/a:b/shop.db"_s;
    }
    void maskedHidesThePassword()
    {
        QFETCH(QString, url);
        QTEST(DatabaseUrl::masked(url), "shown");
    }

    void refusedConnectionDoesNotShowThePassword()
    {
        QString error;
        const auto db = CConnection::Open(u"postgresql://shop:s3cret@127.0.0.1:1/quillon"_s, &error);
        QVERIFY(!db);
        QVERIFY2(!error.contains(u"s3cret"_s), qPrintable(error));
        QVERIFY2(error.contains(u"shop:***@"_s), qPrintable(error));
    }

    // "?sslmode=require" was dropped without a word, so a clerk who asked for an encrypted link got a plain one.
    void urlOptions_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("error");
        QTest::newRow("sslmode") << u"postgresql://shop@db.local/quillon?sslmode=require"_s << u"sslmode='require'"_s
                                 << QString();
        QTest::newRow("two options, quoting")
            << u"postgresql://shop@db.local/quillon?application_name=%E6%94%B6%E9%93%B6%201&options=-c%20x%3D'y'"_s
            << u"application_name='收银 1';options='-c x=\\'y\\''"_s << QString();
        QTest::newRow("unknown option") << u"postgresql://shop@db.local/quillon?sslmod=require"_s << QString()
                                        << u"不认识的 PostgreSQL 连接选项: sslmod"_s;
        QTest::newRow("semicolon in a value")
            << u"postgresql://shop@db.local/quillon?options=a%3Bb"_s << QString() << u"不能含有分号"_s;
        QTest::newRow("sqlite read-write") << u"sqlite:///tmp/x.db?mode=rw"_s << QString() << QString();
        QTest::newRow("sqlite unknown option")
            << u"sqlite:///tmp/x.db?cache=shared"_s << QString() << u"不认识: cache=shared"_s;
    }
    void urlOptions()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        const DatabaseUrl parsed = DatabaseUrl::parse(url);
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        QCOMPARE(parsed.engine == DatabaseUrl::Engine::Invalid, !error.isEmpty());
        QTEST(parsed.options, "options");
    }

    void maskedHidesAnSslKeyPassword()
    {
        QCOMPARE(DatabaseUrl::masked(u"postgresql://shop@db/q?sslmode=verify-full&sslpassword=k3y&sslsni=1"_s),
                 u"postgresql://shop@db/q?sslmode=verify-full&sslpassword=***&sslsni=1"_s);
    }

    void readOnlyMode()
    {
        const DatabaseUrl parsed = DatabaseUrl::parse(u"sqlite:///tmp/x.db?mode=ro"_s);
        QCOMPARE(parsed.databaseName, u"/tmp/x.db"_s);
        QVERIFY(parsed.readOnly);
    }

    // A URL the parser refuses was echoed whole in the error, password and all.
    void malformedUrlsNeverShowTheirPassword_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("slash in the password") << u"postgresql://clerk:Pw/9secret@db.local/shop"_s;
        QTest::newRow("hash in the password") << u"postgresql://clerk:Pw#9secret@db.local/shop"_s;
        QTest::newRow("bad percent escape") << u"postgresql://clerk:Pw%zz9secret@db.local/shop"_s;
        QTest::newRow("space") << u"postgresql://clerk:Pw 9secret@db.local/shop"_s;
        QTest::newRow("no host") << u"postgresql://clerk:Pw9secret@/shop"_s;
        QTest::newRow("misspelt scheme") << u"postgersql://clerk:Pw9secret@db.local/shop"_s;
        QTest::newRow("scheme without slashes") << u"postgresql:clerk:Pw9secret@db.local/shop"_s;
        QTest::newRow("at sign in the password") << u"postgresql://clerk:Pw@9secret@db.local:99999/shop"_s;
        QTest::newRow("sqlite with a password") << u"sqlite://clerk:Pw9secret@/"_s;
    }
    void malformedUrlsNeverShowTheirPassword()
    {
        QFETCH(QString, url);
        const DatabaseUrl parsed = DatabaseUrl::parse(url);
        QCOMPARE(int(parsed.engine), int(DatabaseUrl::Engine::Invalid));
        QVERIFY(!parsed.error.isEmpty());
        QVERIFY2(!parsed.error.contains(u"9secret"_s), qPrintable(parsed.error));
        QVERIFY2(parsed.error.contains(u"clerk"_s), qPrintable(parsed.error)); // still recognisable
        const QString shown = DatabaseUrl::masked(url);
        QVERIFY2(!shown.contains(u"9secret"_s), qPrintable(shown));
        QString error;
        QVERIFY(!CConnection::Open(url, &error));
        QVERIFY2(!error.contains(u"9secret"_s), qPrintable(error));
    }

    // A well-formed URL whose password holds :, @, / and % (percent-encoded) on a server that cannot be reached:
    // neither the decoded nor the encoded password appears in what the user is shown.
    void passwordWithSpecialCharactersNeverShows()
    {
        const QString url = u"postgresql://clerk:P%3A%40%2F%259secret@127.0.0.1:1/shop"_s;
        const DatabaseUrl parsed = DatabaseUrl::parse(url);
        QCOMPARE(int(parsed.engine), int(DatabaseUrl::Engine::PostgreSQL));
        QCOMPARE(parsed.password, u"P:@/%9secret"_s);
        QString error;
        QVERIFY(!CConnection::Open(url, &error));
        QVERIFY(!error.isEmpty());
        for (const QString &shown : {error, DatabaseUrl::masked(url)}) {
            QVERIFY2(!shown.contains(u"9secret"_s), qPrintable(shown));
            QVERIFY2(!shown.contains(u"%259"_s), qPrintable(shown));
        }
    }
};

QTEST_GUILESS_MAIN(DatabaseUrlTest)
#include "tst_databaseurl.moc"

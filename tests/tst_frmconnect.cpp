#include "appdatabase.h"
#include "cconnection.h"
#include "frmconnect.h"
#include "frmmain.h"
#include "modaltest.h"
#include "prompt.h"
#include "testdatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class FrmConnectTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ScriptedPrompt m_prompt;

    static void fillServer(frmConnect &dialog, const QString &host, int port, const QString &database,
                           const QString &user, const QString &password)
    {
        dialog.cboEngine->setCurrentIndex(frmConnect::PostgreSQLIndex);
        dialog.txtHost->setText(host);
        dialog.txtPort->setValue(port);
        dialog.txtDatabase->setText(database);
        dialog.txtUser->setText(user);
        dialog.txtPassword->setText(password);
    }

    QString settingsText() const
    {
        QFile file(QSettings(QSettings::NativeFormat, QSettings::UserScope, CPrompt::applicationTitle()).fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(u"config"_s));
    }
    void init()
    {
        m_prompt.clear();
        CPrompt::setCurrent(&m_prompt);
    }
    void cleanup() { CPrompt::setCurrent(nullptr); }

    void serverUrlParsesBackToTheFields_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("separators in the password")
            << u"db.shop.lan"_s << 5432 << u"shop"_s << u"clerk"_s << u"p@ss:w/rd?#%"_s;
        QTest::newRow("space in the database") << u"10.0.0.7"_s << 6543 << u"my shop"_s << u"店员"_s << u"a b"_s;
        QTest::newRow("IPv6 host") << u"::1"_s << 5432 << u"shop"_s << u"clerk"_s << u"x"_s;
        QTest::newRow("no password") << u"server"_s << 5432 << u"shop"_s << u"clerk"_s << QString();
    }
    void serverUrlParsesBackToTheFields()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        frmConnect dialog;
        fillServer(dialog, host, port, database, user, password);
        const QString url = dialog.url();
        const DatabaseUrl where = DatabaseUrl::parse(url);
        QCOMPARE(where.error, QString());
        QCOMPARE(where.engine, DatabaseUrl::Engine::PostgreSQL);
        QCOMPARE(where.host, host);
        QCOMPARE(where.port, port);
        QCOMPARE(where.databaseName, database);
        QCOMPARE(where.user, user);
        QCOMPARE(where.password, password);
        if (!password.isEmpty()) {
            QVERIFY(!DatabaseUrl::masked(url).contains(QString::fromLatin1(QUrl::toPercentEncoding(password))));
        }

        // Filling a second dialog from the URL gives the same URL.
        frmConnect again;
        again.setUrl(url);
        QCOMPARE(again.url(), url);
    }

    void fillingFromAUrlKeepsItsOptions()
    {
        frmConnect dialog;
        dialog.setUrl(u"postgresql://clerk:old@server:5433/shop?sslmode=require&application_name=till%201"_s);
        QCOMPARE(dialog.txtPort->value(), 5433);
        QCOMPARE(dialog.txtPassword->echoMode(), QLineEdit::Password);
        dialog.txtPassword->setText(u"new"_s);
        const DatabaseUrl where = DatabaseUrl::parse(dialog.url());
        QCOMPARE(where.password, u"new"_s);
        QCOMPARE(where.options, u"sslmode='require';application_name='till 1'"_s);
    }

    void sqlitePathParsesBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("space and CJK") << u"门店 数据/quillon.db"_s;
        QTest::newRow("percent, question and hash") << u"a%41?b#c.db"_s;
    }
    void sqlitePathParsesBack()
    {
        QFETCH(QString, name);
        frmConnect dialog;
        dialog.cboEngine->setCurrentIndex(frmConnect::SQLiteIndex);
        const QString path = m_dir.filePath(name);
        dialog.txtFile->setText(path);
        const DatabaseUrl where = DatabaseUrl::parse(dialog.url());
        QCOMPARE(where.engine, DatabaseUrl::Engine::SQLite);
        QCOMPARE(where.databaseName, path);
        QVERIFY(!where.readOnly);
    }

    void testOnMissingFolderIsAnErrorAndCreatesNothing()
    {
        frmConnect dialog;
        dialog.setUrl(u"sqlite://"_s + m_dir.filePath(u"nowhere/deeper/quillon.db"_s));
        QVERIFY(!dialog.cmdTest_Click());
        QVERIFY(m_prompt.lastText().contains(u"文件夹不存在"_s));
        QVERIFY(m_prompt.shown().constLast().style & CPrompt::vbCritical);
        QVERIFY(!QFileInfo::exists(m_dir.filePath(u"nowhere"_s)));
    }

    void testOnMissingFileLeavesItToTheOpen()
    {
        frmConnect dialog;
        const QString file = m_dir.filePath(u"later.db"_s);
        dialog.setUrl(u"sqlite://"_s + file);
        QVERIFY(dialog.cmdTest_Click());
        QVERIFY(m_prompt.lastText().contains(u"新建"_s));
        QVERIFY(!QFileInfo::exists(file));
    }

    void testOnExistingDatabaseSucceeds()
    {
        const QString file = m_dir.filePath(u"there.db"_s);
        QVERIFY(CConnection::Open(u"sqlite://"_s + file));
        frmConnect dialog;
        dialog.setUrl(u"sqlite://"_s + file);
        QVERIFY(dialog.cmdTest_Click());
        QCOMPARE(m_prompt.lastText(), u"连接成功。"_s);
    }

    void failedServerTestDoesNotShowThePassword()
    {
        frmConnect dialog;
        // Port 1 on this machine: refused at once.
        fillServer(dialog, u"127.0.0.1"_s, 1, u"shop"_s, u"clerk"_s, u"s3cret"_s);
        QVERIFY(!dialog.cmdTest_Click());
        QVERIFY(m_prompt.lastText().startsWith(u"连接失败"_s));
        QVERIFY(!m_prompt.lastText().contains(u"s3cret"_s));
    }

    void okRefusesMissingFields()
    {
        frmConnect dialog;
        fillServer(dialog, QString(), 5432, u"shop"_s, u"clerk"_s, QString());
        dialog.cmdOK_Click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_prompt.lastText(), u"请填写服务器。"_s);
    }

    void rememberedUrlHoldsThePasswordOnlyWhenSaved_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("not saved") << false;
        QTest::newRow("saved") << true;
    }
    void rememberedUrlHoldsThePasswordOnlyWhenSaved()
    {
        QFETCH(bool, save);
        frmConnect dialog;
        fillServer(dialog, u"server"_s, 5432, u"shop"_s, u"clerk"_s, u"s3:cr@t"_s);
        dialog.chkSavePassword->setChecked(save);
        AppDatabase::remember(dialog.url(), dialog.savePassword());

        QCOMPARE(settingsText().contains(u"s3"_s), save);
        QCOMPARE(AppDatabase::rememberedSavesPassword(), save);
        const DatabaseUrl remembered = DatabaseUrl::parse(AppDatabase::rememberedUrl());
        QCOMPARE(remembered.password, save ? u"s3:cr@t"_s : QString());
        QCOMPARE(remembered.user, u"clerk"_s);
        QCOMPARE(remembered.host, u"server"_s);
        QCOMPARE(remembered.databaseName, u"shop"_s);

        // The password asked for at start goes back into the remembered URL.
        const DatabaseUrl asked =
            DatabaseUrl::parse(AppDatabase::withPassword(AppDatabase::rememberedUrl(), u"p@/:"_s));
        QCOMPARE(asked.password, u"p@/:"_s);
        QCOMPARE(asked.user, u"clerk"_s);
        QCOMPARE(asked.databaseName, u"shop"_s);
    }

    void menuHandsTheChosenDatabaseToTheHost()
    {
        auto connection = TestDatabase::create();
        QVERIFY(connection);
        frmMain form;
        form.setConnection(connection);
        QSignalSpy chosen(&form, &frmMain::DatabaseChosen);
        const QString file = m_dir.filePath(u"other.db"_s);
        ModalTest::whenModal<frmConnect>(this, [&](frmConnect *dialog) {
            QCOMPARE(dialog->cboEngine->currentIndex(), int(frmConnect::SQLiteIndex));
            dialog->setUrl(u"sqlite://"_s + file);
            dialog->cmdOK_Click();
        });
        form.mnuConnect_Click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), u"sqlite://"_s + file);
    }
};

QTEST_MAIN(FrmConnectTest)
#include "tst_frmconnect.moc"

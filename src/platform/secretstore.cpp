/*
 * Backs the system store with the keychain class. The memory store keeps secrets in a hash; while
 * marked unavailable, reads return the default Unavailable result and writes or removals change
 * nothing.
 */
#include "platform/secretstore.h"

#include "platform/keychainsecretstore.h"

std::unique_ptr<SecretStore> SecretStore::createSystemStore()
{
    return std::make_unique<KeychainSecretStore>();
}

SecretStore::ReadResult MemorySecretStore::read(const QString &name)
{
    ReadResult result;
    if (!m_available)
        return result;
    const auto it = m_secrets.constFind(name);
    if (it == m_secrets.constEnd()) {
        result.status = Status::NotFound;
    } else {
        result.status = Status::Ok;
        result.secret = it.value();
    }
    return result;
}

SecretStore::Status MemorySecretStore::write(const QString &name, const QString &secret)
{
    if (!m_available)
        return Status::Unavailable;
    m_secrets.insert(name, secret);
    return Status::Ok;
}

SecretStore::Status MemorySecretStore::remove(const QString &name)
{
    if (!m_available)
        return Status::Unavailable;
    // Removing a missing name still reports Ok.
    m_secrets.remove(name);
    return Status::Ok;
}

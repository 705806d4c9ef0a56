#include "service_presence.h"

#include "cache_location.h"
#include "ipc/runtime_folder.h"

namespace kavro::catalog {

namespace {

HRESULT openNamed(FileLock* lock, const char* name)
{
    QString path;
    HRESULT hr = runtimeFilePath(QString::fromLatin1(name), &path);
    if (SUCCEEDED(hr) && !lock->isOpen())
        hr = lock->open(path);
    return hr;
}

// Only a prober's passing shared lock can be in the way; it lets go at once.
HRESULT holdNamed(FileLock* lock, const char* name)
{
    const HRESULT hr = openNamed(lock, name);
    if (FAILED(hr))
        return hr;
    return lock->lock(FileLock::Mode::Exclusive, 1000) ? S_OK : E_ACCESSDENIED;
}

bool heldByService(const char* name)
{
    FileLock probe;
    return SUCCEEDED(openNamed(&probe, name)) && !probe.tryLock(FileLock::Mode::Shared);
}

} // namespace

HRESULT ServicePresence::claim()
{
    const HRESULT hr = openNamed(&instance_, kServiceInstanceName);
    if (FAILED(hr))
        return hr;
    return instance_.tryLock(FileLock::Mode::Exclusive) ? S_OK : S_FALSE;
}

HRESULT ServicePresence::announce()
{
    if (!instance_.isHeld())
        return E_UNEXPECTED;
    return holdNamed(&running_, kServiceRunningName);
}

HRESULT ServicePresence::markIndexed()
{
    if (!running_.isHeld())
        return E_UNEXPECTED;
    return indexed_.isHeld() ? S_OK : holdNamed(&indexed_, kServiceIndexedName);
}

void ServicePresence::withdraw()
{
    indexed_.close();
    running_.close();
}

void ServicePresence::release()
{
    withdraw();
    instance_.close();
}

bool isCatalogServiceRunning()
{
    return heldByService(kServiceRunningName);
}

bool isCatalogIndexed()
{
    return isCatalogServiceRunning() && heldByService(kServiceIndexedName);
}

} // namespace kavro::catalog

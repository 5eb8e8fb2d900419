/*
 * Checks a detached PKCS#7 signature with the Windows certificate functions. The PEM text is
 * decoded to DER, the signature is verified over the content, and the signer's chain is then built
 * with the signature's own certificates and the given roots at hand. Windows' opinion of the root
 * is set aside: the chain's last certificate must equal one of the given roots byte for byte.
 * Validity times are judged last, certificate by certificate, so that a time problem is reported
 * only for a chain that is otherwise accepted.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <algorithm>
#include <memory>

#include "common/WideText.h"
#include "package/SignatureCheck.h"

namespace {

constexpr DWORD Encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct StoreClose {
    void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};
struct CertificateFree {
    void operator()(const CERT_CONTEXT* c) const { CertFreeCertificateContext(c); }
};
struct ChainFree {
    void operator()(const CERT_CHAIN_CONTEXT* c) const { CertFreeCertificateChain(c); }
};
using Store = std::unique_ptr<void, StoreClose>;
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// PEM text ("-----BEGIN ...-----", base64, "-----END ...-----") as DER bytes.
std::vector<BYTE> Der(std::string_view pem) {
    // The first call only asks for the size, the second fills the buffer and sets size to the
    // bytes written. Text that does not decode gives an empty vector, which callers take as
    // unreadable.
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr))
        return {};
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              der.data(), &size, nullptr, nullptr))
        return {};
    der.resize(size);
    return der;
}

std::string SignerName(const CERT_CONTEXT* certificate) {
    wchar_t name[256];
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                                            name, static_cast<DWORD>(std::size(name)));
    // The length counts the terminating null, so 1 means no name was found. "Root" would return 5
    // and keep 4 characters.
    return length > 1 ? Utf8Text(std::wstring_view(name, length - 1)) : std::string();
}

bool SameCertificate(const CERT_CONTEXT* a, const std::vector<BYTE>& der) {
    return a->cbCertEncoded == der.size() && std::equal(der.begin(), der.end(), a->pbCertEncoded);
}

}  // namespace

SignatureCheck CheckDetachedSignature(std::span<const std::uint8_t> content,
                                      std::string_view pkcs7Pem,
                                      const std::vector<std::string>& trustedRoots) {
    SignatureCheck check;
    const std::vector<BYTE> signature = Der(pkcs7Pem);
    if (signature.empty()) return check;

    // First whether the signature is over this content at all, whoever made it.
    CRYPT_VERIFY_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = Encoding;
    const BYTE* parts[] = {content.data()};
    DWORD partSizes[] = {static_cast<DWORD>(content.size())};
    PCCERT_CONTEXT signerRaw = nullptr;
    const BOOL verified = CryptVerifyDetachedMessageSignature(&para, 0, signature.data(),
                                                              static_cast<DWORD>(signature.size()),
                                                              1, parts, partSizes, &signerRaw);
    // Takes ownership before the result is looked at, so that a context is freed on the failure
    // path too; a null one is left alone.
    Certificate signer(signerRaw);
    if (!verified) {
        // Read before another system call can replace it. An error not listed below leaves the
        // verdict at Unreadable.
        const DWORD error = GetLastError();
        if (error == static_cast<DWORD>(NTE_BAD_SIGNATURE) ||
            error == static_cast<DWORD>(CRYPT_E_HASH_VALUE))
            check.verdict = SignatureVerdict::Altered;
        else if (error == static_cast<DWORD>(CRYPT_E_NOT_FOUND))
            check.verdict = SignatureVerdict::UntrustedSigner;  // no certificate to check against
        return check;
    }
    if (!signer) return check;
    check.signer = SignerName(signer.get());

    // The certificates the signature carries and the trusted roots, for the
    // chain; the chain counts only when it ends at one of the trusted roots.
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(signature.size()), const_cast<BYTE*>(signature.data())};
    Store carried(CertOpenStore(CERT_STORE_PROV_PKCS7, Encoding, 0, 0, &blob));
    Store additional(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!additional) return check;
    std::vector<std::vector<BYTE>> roots;
    for (const std::string& root : trustedRoots) {
        std::vector<BYTE> der = Der(root);
        // A root that does not decode is skipped, so no chain can end at it.
        if (der.empty()) continue;
        CertAddEncodedCertificateToStore(additional.get(), X509_ASN_ENCODING, der.data(),
                                         static_cast<DWORD>(der.size()),
                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        // Kept beside the store because endsAtTrustedRoot compares the chain's top with these
        // bytes.
        roots.push_back(std::move(der));
    }
    if (carried) CertAddStoreToCollection(additional.get(), carried.get(), 0, 0);
    // The chain builder accepts a single additional store, so the collection presents the roots
    // and the carried certificates as one.
    Store collection(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!collection) return check;
    CertAddStoreToCollection(collection.get(), additional.get(), 0, 0);
    if (carried) CertAddStoreToCollection(collection.get(), carried.get(), 0, 0);

    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    PCCERT_CHAIN_CONTEXT chainRaw = nullptr;
    // The null time means the present, and the null engine the default one. Success only says that
    // a chain was built; its faults are in TrustStatus.
    if (!CertGetCertificateChain(nullptr, signer.get(), nullptr, collection.get(), &chainPara,
                                 CERT_CHAIN_CACHE_END_CERT, nullptr, &chainRaw)) {
        check.verdict = SignatureVerdict::UntrustedSigner;
        return check;
    }
    Chain chain(chainRaw);
    if (chain->cChain < 1 || chain->rgpChain[0]->cElement < 1) {
        check.verdict = SignatureVerdict::UntrustedSigner;
        return check;
    }
    const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
    // Elements run from the signer up: with signer, intermediate and root, cElement is 3 and the
    // top is element 2.
    const CERT_CONTEXT* top = simple.rgpElement[simple.cElement - 1]->pCertContext;
    const bool endsAtTrustedRoot =
        std::any_of(roots.begin(), roots.end(),
                    [&](const std::vector<BYTE>& root) { return SameCertificate(top, root); });
    // The system's own roots do not count; a trusted root of ours is not in
    // the system's store, which the chain reports as an untrusted root.
    const DWORD ignored = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_NOT_TIME_VALID |
                          CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION |
                          CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    // A chain flagged only as untrusted root and not time valid has no bits left after the mask
    // and goes on to the time check. A bad signature within the chain leaves its bit set and ends
    // here as UntrustedSigner.
    if (!endsAtTrustedRoot || (simple.TrustStatus.dwErrorStatus & ~ignored) != 0) {
        check.verdict = SignatureVerdict::UntrustedSigner;
        return check;
    }
    check.verdict = SignatureVerdict::Trusted;
    // The result is positive after a certificate's validity period and negative before it. Expired
    // wins in either order: a signer not yet valid sets NotYetValid, and an expired root then
    // replaces it, while NotYetValid replaces nothing but Trusted.
    for (DWORD i = 0; i < simple.cElement; ++i) {
        const LONG time =
            CertVerifyTimeValidity(nullptr, simple.rgpElement[i]->pCertContext->pCertInfo);
        if (time > 0) check.verdict = SignatureVerdict::Expired;
        if (time < 0 && check.verdict == SignatureVerdict::Trusted)
            check.verdict = SignatureVerdict::NotYetValid;
    }
    return check;
}

/*
 * Checks a detached PKCS#7 signature with GnuTLS in two steps: first that the signature fits the
 * content, then that the signer's certificate chains to one of the given roots. CarriedChain picks
 * the signer's certificate out of the signature and puts it first, the order both steps rely on.
 * Until a step decides otherwise the verdict stays at its default, Unreadable, which the early
 * returns hand back. The PKCS#7, certificate and trust list handles have unique_ptr owners, so
 * those returns free them.
 */
#include <gnutls/gnutls.h>
#include <gnutls/pkcs7.h>
#include <gnutls/x509.h>

#include <algorithm>
#include <memory>

#include "package/SignatureCheck.h"

namespace {

struct Pkcs7Free {
    void operator()(gnutls_pkcs7_int* p) const { gnutls_pkcs7_deinit(p); }
};
struct CertificateFree {
    void operator()(gnutls_x509_crt_int* c) const { gnutls_x509_crt_deinit(c); }
};
struct TrustListFree {
    // The 1 also frees the certificates the list parsed from PEM. The signature's own certificates
    // are not added to the list, so their Certificate owners remain the only ones to free them.
    void operator()(gnutls_x509_trust_list_st* t) const { gnutls_x509_trust_list_deinit(t, 1); }
};
using Pkcs7 = std::unique_ptr<gnutls_pkcs7_int, Pkcs7Free>;
using Certificate = std::unique_ptr<gnutls_x509_crt_int, CertificateFree>;
using TrustList = std::unique_ptr<gnutls_x509_trust_list_st, TrustListFree>;

// Borrows the bytes, which must outlive the datum. The const_cast is there because the C struct
// has no const pointer.
gnutls_datum_t Datum(const void* data, std::size_t size) {
    return gnutls_datum_t{static_cast<unsigned char*>(const_cast<void*>(data)),
                          static_cast<unsigned int>(size)};
}

std::string SignerName(gnutls_x509_crt_t certificate) {
    char name[256];
    std::size_t size = sizeof name;
    if (gnutls_x509_crt_get_dn_by_oid(certificate, GNUTLS_OID_X520_COMMON_NAME, 0, 0, name,
                                      &size) == 0)
        return std::string(name, size);
    // No common name, or one that does not fit in 256 bytes: the whole distinguished name serves
    // instead. GnuTLS allocates it, so it is copied and then freed here.
    gnutls_datum_t dn{};
    if (gnutls_x509_crt_get_dn3(certificate, &dn, 0) != 0) return "";
    std::string text(reinterpret_cast<const char*>(dn.data), dn.size);
    gnutls_free(dn.data);
    return text;
}

// The certificates the signature carries, the signer's first; empty when the
// signer's is not among them.
std::vector<Certificate> CarriedChain(gnutls_pkcs7_t pkcs7,
                                      const gnutls_pkcs7_signature_info_st& info) {
    std::vector<Certificate> chain;
    bool signerFound = false;
    const int count = gnutls_pkcs7_get_crt_count(pkcs7);
    // Looks at 16 certificates at most, which bounds the work a signature can ask for. One that
    // cannot be extracted or parsed is skipped.
    for (int i = 0; i < count && i < 16; ++i) {
        gnutls_datum_t raw{};
        if (gnutls_pkcs7_get_crt_raw2(pkcs7, static_cast<unsigned>(i), &raw) != 0) continue;
        gnutls_x509_crt_t certificate = nullptr;
        gnutls_x509_crt_init(&certificate);
        Certificate owned(certificate);
        const bool read = gnutls_x509_crt_import(certificate, &raw, GNUTLS_X509_FMT_DER) == 0;
        gnutls_free(raw.data);
        if (!read) continue;
        unsigned char serial[64];
        std::size_t serialSize = sizeof serial;
        gnutls_datum_t issuer{};
        // The signature names its signer by issuer and serial number, so both must match byte for
        // byte. A serial longer than 64 bytes does not fit the buffer and counts as no match.
        const bool isSigner =
            gnutls_x509_crt_get_serial(certificate, serial, &serialSize) == 0 &&
            serialSize == info.signer_serial.size &&
            std::equal(serial, serial + serialSize, info.signer_serial.data) &&
            gnutls_x509_crt_get_raw_issuer_dn(certificate, &issuer) == 0 &&
            issuer.size == info.issuer_dn.size &&
            std::equal(issuer.data, issuer.data + issuer.size, info.issuer_dn.data);
        if (issuer.data) gnutls_free(issuer.data);
        // Certificates carried as intermediate, signer, root come out as signer, intermediate,
        // root. A second match is appended like the others.
        if (isSigner && !signerFound)
            chain.insert(chain.begin(), std::move(owned));
        else
            chain.push_back(std::move(owned));
        signerFound = signerFound || isSigner;
    }
    if (!signerFound) chain.clear();
    return chain;
}

}  // namespace

SignatureCheck CheckDetachedSignature(std::span<const std::uint8_t> content,
                                      std::string_view pkcs7Pem,
                                      const std::vector<std::string>& trustedRoots) {
    SignatureCheck check;
    gnutls_pkcs7_t raw = nullptr;
    if (gnutls_pkcs7_init(&raw) != 0) return check;
    Pkcs7 pkcs7(raw);
    const gnutls_datum_t pem = Datum(pkcs7Pem.data(), pkcs7Pem.size());
    if (gnutls_pkcs7_import(raw, &pem, GNUTLS_X509_FMT_PEM) != 0 ||
        gnutls_pkcs7_get_signature_count(raw) < 1)
        return check;
    gnutls_pkcs7_signature_info_st info{};
    if (gnutls_pkcs7_get_signature_info(raw, 0, &info) != 0) return check;
    std::vector<Certificate> chain = CarriedChain(raw, info);
    // Must come after CarriedChain, which compares against the serial and issuer that info holds.
    gnutls_pkcs7_signature_info_deinit(&info);
    if (chain.empty()) {
        // Without its certificate the signature can be checked against nothing.
        check.verdict = SignatureVerdict::UntrustedSigner;
        return check;
    }
    check.signer = SignerName(chain.front().get());

    // First whether the signature is over this content at all, whoever made it.
    const gnutls_datum_t data = Datum(content.data(), content.size());
    // The certificate's time is judged with its chain below, so that an
    // expired signer is told from altered content.
    const unsigned int timeLater =
        GNUTLS_VERIFY_DISABLE_TIME_CHECKS | GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS;
    if (gnutls_pkcs7_verify_direct(raw, chain.front().get(), 0, &data, timeLater) != 0) {
        check.verdict = SignatureVerdict::Altered;
        return check;
    }

    gnutls_x509_trust_list_t list = nullptr;
    if (gnutls_x509_trust_list_init(&list, 0) != 0) return check;
    TrustList trust(list);
    for (const std::string& root : trustedRoots) {
        const gnutls_datum_t rootPem = Datum(root.data(), root.size());
        gnutls_x509_trust_list_add_trust_mem(list, &rootPem, nullptr, GNUTLS_X509_FMT_PEM, 0, 0);
    }
    std::vector<gnutls_x509_crt_t> certificates;
    for (const Certificate& certificate : chain) certificates.push_back(certificate.get());
    unsigned int status = 0;
    // A nonzero return means the chain could not be judged at all; the findings about a judged
    // chain arrive in status.
    if (gnutls_x509_trust_list_verify_crt2(list, certificates.data(),
                                           static_cast<unsigned>(certificates.size()), nullptr, 0,
                                           0, &status, nullptr) != 0) {
        check.verdict = SignatureVerdict::UntrustedSigner;
        return check;
    }
    // Several bits can be set at once, so the order decides: a chain that is both expired and
    // without a known root is UntrustedSigner, not Expired. Time verdicts are given only when none
    // of the trust bits above them is set. The last branch catches the remaining reasons, such as
    // an insecure algorithm.
    if (status == 0)
        check.verdict = SignatureVerdict::Trusted;
    else if (status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA |
                       GNUTLS_CERT_SIGNATURE_FAILURE | GNUTLS_CERT_REVOKED))
        check.verdict = SignatureVerdict::UntrustedSigner;
    else if (status & GNUTLS_CERT_EXPIRED)
        check.verdict = SignatureVerdict::Expired;
    else if (status & GNUTLS_CERT_NOT_ACTIVATED)
        check.verdict = SignatureVerdict::NotYetValid;
    else
        check.verdict = SignatureVerdict::UntrustedSigner;
    return check;
}

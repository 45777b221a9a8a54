/*
 * Runs small YAML and JSON descriptions through the OpenAPI import and compares the resulting
 * service model. The building blocks come first: server addresses, parameters, reference
 * resolution and sample values made from schemas. The later tests call the whole import, which
 * turns paths into resources, operations into methods and adds one request to a method. Both
 * Swagger 2.0 and OpenAPI 3 input is used, along with malformed parts, cycles and sizes that must
 * run into the limits.
 */
#include "rest/OpenApiImport.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace quillmar;
using model::HttpMethod;
using model::Param;
using model::ParamStyle;
using rest::ApiValue;

namespace {

// A parse error is recorded as a test failure, and the document of the text "null" is returned so
// that the caller still has something to read. EXPECT is needed because the ASSERT macros return
// without a value and cannot be used in a function that returns one.
rest::ApiDocument parse(const std::string& text) {
    auto parsed = rest::parseApiDocument(text);
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? std::move(parsed).value() : std::move(rest::parseApiDocument("null")).value();
}

// The location matters to the result: relative server addresses are completed from it, and without
// servers an http location supplies the endpoint. The default is a file path, which supplies
// neither. The temporary document lives until the end of the full expression, so it outlasts the
// import call.
rest::OpenApiImport importText(const std::string& text, const std::string& location = "/tmp/api.yaml") {
    auto imported = rest::importOpenApi(parse(text).root(), location);
    EXPECT_TRUE(imported) << imported.error();
    return imported ? std::move(imported).value() : rest::OpenApiImport{};
}

// The reference points into the given service, which must outlive it. The at() calls throw on a
// missing index, so the empty service that importText returns after a failure ends the test with
// an exception and not with an invalid read.
const model::RestRequest& onlyRequest(const model::RestService& service, std::size_t resource = 0,
                                      std::size_t method = 0) {
    return service.resources.at(resource).methods.at(method).requests.at(0);
}

}  // namespace

TEST(ServerUrls, FromServersSwaggerHostOrTheLocation) {
    struct Case {
        const char* name;
        const char* description;
        const char* location;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"swagger host, basePath and scheme",
         "swagger: '2.0'\nhost: api.example.com\nbasePath: /v1/\nschemes: [http, https]\n",
         "/tmp/a.yaml",
         {"http://api.example.com/v1"}},
        {"swagger without schemes",
         "swagger: '2.0'\nhost: api.example.com\n",
         "/tmp/a.yaml",
         {"https://api.example.com"}},
        {"server variables with defaults",
         "openapi: 3.0.0\nservers:\n- url: '{scheme}://{host}/api/'\n  variables:\n    scheme: {default: "
         "https}\n"
         "    host: {default: example.org}\n",
         "/tmp/a.yaml",
         {"https://example.org/api"}},
        {"variable without default stays",
         "openapi: 3.0.0\nservers:\n- url: 'https://{region}.example.org/{version}'\n  variables:\n"
         "    region: {enum: [eu]}\n    version: {default: 2}\n",
         "/tmp/a.yaml",
         {"https://{region}.example.org/2"}},
        {"relative server from http",
         "openapi: 3.0.0\nservers: [{url: /api}]\n",
         "https://host.example/docs/openapi.yaml",
         {"https://host.example/api"}},
        {"relative server from a file",
         "openapi: 3.0.0\nservers: [{url: /api}]\n",
         "/tmp/openapi.yaml",
         {"/api"}},
        {"duplicates once, in order",
         "openapi: 3.0.0\nservers: [{url: 'https://b.example/'}, {url: 'https://a.example'}, {url: "
         "'https://b.example'}, 7, {url: 3}]\n",
         "/tmp/a.yaml",
         {"https://b.example", "https://a.example"}},
        {"no servers over http gives the origin",
         "openapi: 3.0.0\n",
         "HTTPS://host.example/x/openapi.json",
         {"https://host.example"}},
        {"no servers from a file", "openapi: 3.0.0\n", "file:///tmp/openapi.json", {}},
        {"servers not a list", "openapi: 3.0.0\nservers: {url: 'https://x.example'}\n", "/tmp/a.yaml", {}},
    };
    // The case name is streamed into the expectation, and EXPECT lets the remaining rows run after
    // a mismatch.
    for (const auto& c : cases) {
        EXPECT_EQ(rest::serverUrls(parse(c.description).root(), c.location), c.urls) << c.name;
    }
}

TEST(ReadParameters, ValuesStylesAndSwitches) {
    // The list mixes usable parameters with entries that must vanish: a cookie, a body, one
    // without a name and a bare number. Limit is reached through a reference and must be read like
    // an inline parameter.
    const rest::ApiDocument document = parse(R"(
components:
  parameters:
    Limit: {name: limit, in: query, schema: {type: integer, default: 20}}
params:
  - {name: page, in: query, example: 10}
  - {name: size, in: query, required: true, schema: {example: 5}}
  - {name: id, in: path, required: true, schema: {type: string}}
  - {name: X-Trace, in: header, schema: {enum: [a, b]}}
  - {name: sort, in: query, schema: {$ref: '#/components/schemas/Missing'}, default: asc}
  - {name: filter, in: query, schema: {example: {a: 1}}}
  - {name: session, in: cookie}
  - {name: payload, in: body}
  - {in: query}
  - {$ref: '#/components/parameters/Limit'}
  - 42
)");
    const ApiValue doc = document.root();
    const rest::RefResolver resolver(doc);
    // The last field is the disabled switch, which is the opposite of required. The value comes
    // from the parameter's example (page), or from the schema's example (size), first enum value
    // (X-Trace) or default (limit). For sort the schema reference leads nowhere, and the default
    // written beside the schema is not used, so the value is empty. An example that is a map
    // becomes compact JSON.
    const std::vector<Param> expected{
        {"page", "10", ParamStyle::Query, true},  {"size", "5", ParamStyle::Query, false},
        {"id", "", ParamStyle::Template, false},  {"X-Trace", "a", ParamStyle::Header, true},
        {"sort", "", ParamStyle::Query, true},    {"filter", R"({"a":1})", ParamStyle::Query, true},
        {"limit", "20", ParamStyle::Query, true},
    };
    EXPECT_EQ(rest::readParameters(doc["params"], resolver), expected);
    // This node is a map and not a list, which gives no parameters and no error.
    EXPECT_TRUE(rest::readParameters(doc["components"], resolver).empty());
}

TEST(RefResolver, FollowsChainsAndStopsAtCyclesAndForeignReferences) {
    // In a JSON pointer ~1 stands for a slash and ~0 for a tilde. The order of decoding matters
    // for "t~01": replacing ~1 first and ~0 second gives the key "t~1", while the reverse order
    // would go on to "t/" and miss it.
    const rest::ApiDocument document = parse(R"({
      "a": {"$ref": "#/b"}, "b": {"$ref": "#/c~1d"}, "c/d": {"x": 1},
      "loop1": {"$ref": "#/loop2"}, "loop2": {"$ref": "#/loop1"},
      "external": {"$ref": "other.yaml#/x"}, "missing": {"$ref": "#/nothing/here"},
      "tilde": {"$ref": "#/t~01"}, "t~1": {"y": 2}, "scalar": {"$ref": "#/c~1d/x/deeper"}})");
    const ApiValue doc = document.root();
    const rest::RefResolver resolver(doc);
    // Two steps are followed here, from a to b and from b to "c/d".
    EXPECT_EQ(rest::toJson(resolver.resolve(doc["a"])), R"({"x":1})");
    EXPECT_EQ(rest::toJson(resolver.resolve(doc["tilde"])), R"({"y":2})");
    // A reference that cannot be followed gives an empty map, so readers of the result need no
    // separate error path. This covers a cycle, another document, an absent key and a path that
    // goes on below the number 1.
    for (const char* empty : {"loop1", "external", "missing", "scalar"}) {
        EXPECT_EQ(rest::toJson(resolver.resolve(doc[empty])), "{}") << empty;
    }
    // A value without a reference comes back as it is.
    EXPECT_EQ(rest::toJson(resolver.resolve(doc["c/d"])), R"({"x":1})");
}

TEST(SchemaSample, BuildsValuesFromSchemas) {
    const rest::ApiDocument document = parse(R"(
components:
  schemas:
    Node:
      type: object
      properties:
        name: {type: string}
        children: {type: array, items: {$ref: '#/components/schemas/Node'}}
    Base: {type: object, properties: {id: {type: integer, minimum: 1}}}
cases:
  node: {$ref: '#/components/schemas/Node'}
  allOf: {allOf: [{$ref: '#/components/schemas/Base'}, {properties: {id: {example: 9}, ok: {type: boolean}}}]}
  allOfMixed: {allOf: [{type: string}, {type: object}]}
  oneOf: {oneOf: [{type: string, format: uuid}, {type: integer}]}
  anyOf: {anyOf: [{type: string, format: date-time}]}
  nullable: {type: [null, number]}
  formats: {properties: {d: {type: string, format: date}, e: {type: string, format: email}, u: {type: string, format: uri}, s: {type: string}}}
  enum: {type: string, enum: [red, green]}
  default: {type: integer, default: 7, example: 8}
  unknown: {type: file}
  notMap: [1]
)");
    const ApiValue doc = document.root();
    const rest::RefResolver resolver(doc);
    // A fresh budget for every call keeps one schema from using up what the next may spend. The
    // text "nothing" stands for a schema that gives no value, which differs from one that gives an
    // empty map.
    const auto sample = [&](const char* name) {
        rest::SampleBudget budget;
        const auto value = rest::schemaSample(doc["cases"][name], resolver, budget);
        return value ? rest::toJson(*value) : std::string("nothing");
    };
    // Node contains a list of Nodes, so following it further would not end. The inner list stays
    // empty.
    EXPECT_EQ(sample("node"), R"({"name":"string","children":[]})");
    // The parts of allOf are merged and the later one wins: id is 1 from the minimum in Base, then
    // 9 from the example in the second part.
    EXPECT_EQ(sample("allOf"), R"({"id":9,"ok":true})");
    // The first part gives a string, which cannot be merged with a map, and that string is the
    // result.
    EXPECT_EQ(sample("allOfMixed"), R"("string")");
    EXPECT_EQ(sample("oneOf"), R"("00000000-0000-0000-0000-000000000000")");
    EXPECT_EQ(sample("anyOf"), R"("2026-01-01T12:00:00Z")");
    // The null in the type list is passed over, so number decides and gives 0.
    EXPECT_EQ(sample("nullable"), "0");
    EXPECT_EQ(sample("formats"),
              R"({"d":"2026-01-01","e":"user@example.com","u":"https://example.com/","s":"string"})");
    EXPECT_EQ(sample("enum"), R"("red")");
    // With both present, the example 8 goes before the default 7.
    EXPECT_EQ(sample("default"), "8");
    EXPECT_EQ(sample("unknown"), "nothing");
    EXPECT_EQ(sample("notMap"), "nothing");
}

TEST(SchemaSample, StopsBelowDepthEightAndAtTheBudget) {
    std::string nested = "{type: string}";
    // Each round wraps one more object around the string, which ends up at depth 12, out of reach
    // of the depth limit.
    for (int i = 0; i < 12; ++i) nested = "{type: object, properties: {p: " + nested + "}}";
    const rest::ApiDocument document = parse("schema: " + nested + "\n");
    const ApiValue doc = document.root();
    const rest::RefResolver resolver(doc);
    rest::SampleBudget budget;
    const auto deep = rest::schemaSample(doc["schema"], resolver, budget);
    ASSERT_TRUE(deep);
    // Depths 0..8 are sampled: nine maps, the innermost empty.
    EXPECT_EQ(rest::toJson(*deep), R"({"p":{"p":{"p":{"p":{"p":{"p":{"p":{"p":{}}}}}}}}})");

    // Ten properties eight levels deep would be 10^8 values.
    std::string wide = "L0: {type: string}\n";
    // Each level refers ten times to the one below. L8 is at depth 0 and L0 at depth 8, which is
    // still sampled, so the depth limit does not cut this schema and only the budget can.
    for (int i = 1; i <= 8; ++i) {
        wide += "L" + std::to_string(i) + ": {type: object, properties: {";
        for (int p = 0; p < 10; ++p) {
            wide += (p ? ", p" : "p") + std::to_string(p) + ": {$ref: '#/L" + std::to_string(i - 1) + "'}";
        }
        wide += "}}\n";
    }
    wide += "schema: {$ref: '#/L8'}\n";
    const rest::ApiDocument wideDocument = parse(wide);
    const ApiValue wideDoc = wideDocument.root();
    const rest::RefResolver wideResolver(wideDoc);
    // The second field is the shortened flag. It starts as false, and the sampling sets it through
    // the reference when something is left out.
    rest::SampleBudget small{1000, false};
    const auto cut = rest::schemaSample(wideDoc["schema"], wideResolver, small);
    // Running out of budget still gives a value, only a smaller one, so a shortened sample has to
    // be recognised by the flag.
    ASSERT_TRUE(cut);
    EXPECT_TRUE(small.shortened);
    EXPECT_LT(rest::toJson(*cut).size(), 40000u);
}

TEST(OpenApiImport, PathsMethodsParametersAndRequests) {
    // The operations are deliberately out of order, and verbose is declared both for the path and
    // for get. The path's own parameters include one for the address and two that belong to the
    // methods. TRACE is not imported, so "/empty" has no operation left and gives no resource,
    // just like "/notMap".
    const auto imported = importText(R"(
openapi: 3.0.0
info: {title: '  Pet Store  '}
servers: [{url: 'https://pets.example/v1/'}]
paths:
  /pets/{petId}/toys/{toyId}:
    parameters:
      - {name: petId, in: path, required: true, example: 12}
      - {name: verbose, in: query, schema: {type: boolean, default: false}}
      - {name: X-Shared, in: header, required: true, example: s}
    trace: {operationId: ignored}
    delete: {summary: '  remove it  '}
    get:
      operationId: ' getToy '
      parameters:
        - {name: verbose, in: query, required: true, example: true}
        - {name: limit, in: query, example: 10}
    options: {}
    post:
      requestBody:
        content:
          text/plain: {example: plain}
          application/xml: {example: '<toy/>'}
    put:
      requestBody: {content: {application/json: {example: {name: Rex, tags: [a]}}}}
    patch:
      requestBody: {content: {application/merge-patch+json: {examples: {first: {value: [1]}, second: {value: [2]}}}}}
    head: {}
  /empty: {trace: {}}
  /notMap: 5
)");
    const auto& service = imported.service;
    EXPECT_EQ(service.name, "Pet Store");
    EXPECT_EQ(service.endpoints, std::vector<std::string>{"https://pets.example/v1"});
    ASSERT_EQ(service.resources.size(), 1u);
    const auto& resource = service.resources[0];
    EXPECT_EQ(resource.name, "/pets/{petId}/toys/{toyId}");
    EXPECT_EQ(resource.path, resource.name);
    // Template parameters belong to the resource. The path names toyId without declaring it
    // anywhere, so it is added with an empty value. The query and header parameters of the path go
    // to its methods.
    EXPECT_EQ(resource.params, (std::vector<Param>{{"petId", "12", ParamStyle::Template, false},
                                                   {"toyId", "", ParamStyle::Template, false}}));

    std::vector<HttpMethod> methods;
    std::vector<std::string> names;
    // The names and methods are collected here and compared as whole lists below, which checks the
    // order as well as the content.
    for (const auto& method : resource.methods) {
        methods.push_back(method.method);
        names.push_back(method.name);
        ASSERT_EQ(method.requests.size(), 1u);
        EXPECT_EQ(method.requests[0].name, "Request 1");
        EXPECT_EQ(method.requests[0].endpoint, "https://pets.example/v1");
        EXPECT_EQ(method.requests[0].timeoutMs, 60000);
        EXPECT_TRUE(method.requests[0].headers.empty());
    }
    // The methods come in a fixed order whatever the order in the description, where delete is
    // written before get.
    EXPECT_EQ(methods,
              (std::vector<HttpMethod>{HttpMethod::Get, HttpMethod::Post, HttpMethod::Put, HttpMethod::Patch,
                                       HttpMethod::Delete, HttpMethod::Head, HttpMethod::Options}));
    // The name is the trimmed operationId, else the trimmed summary, else the method in capitals.
    EXPECT_EQ(names,
              (std::vector<std::string>{"getToy", "POST", "PUT", "PATCH", "remove it", "HEAD", "OPTIONS"}));

    const auto& get = resource.methods[0];
    // The path's parameters come first, but without verbose, because get declares it again: its
    // value is "true" and not "false", and being required it is enabled. The optional limit is
    // disabled.
    const std::vector<Param> getDefaults{{"X-Shared", "s", ParamStyle::Header, false},
                                         {"verbose", "true", ParamStyle::Query, false},
                                         {"limit", "10", ParamStyle::Query, true}};
    EXPECT_EQ(get.params, getDefaults);
    // A request carries the resource's parameters followed by those of its method, so it holds all
    // five.
    std::vector<Param> getRequest{{"petId", "12", ParamStyle::Template, false},
                                  {"toyId", "", ParamStyle::Template, false}};
    getRequest.insert(getRequest.end(), getDefaults.begin(), getDefaults.end());
    EXPECT_EQ(get.requests[0].params, getRequest);
    EXPECT_EQ(get.requests[0].mediaType, "");
    EXPECT_EQ(get.requests[0].body, "");

    // XML is chosen although text/plain is listed first. A string example becomes the body
    // unchanged, while the map in the next operation is written as JSON indented by two blanks.
    EXPECT_EQ(resource.methods[1].requests[0].mediaType, "application/xml");
    EXPECT_EQ(resource.methods[1].requests[0].body, "<toy/>");
    EXPECT_EQ(resource.methods[2].requests[0].mediaType, "application/json");
    EXPECT_EQ(resource.methods[2].requests[0].body,
              "{\n  \"name\": \"Rex\",\n  \"tags\": [\n    \"a\"\n  ]\n}");
    // With several named examples the value of the first becomes the body, and the wrapper with
    // its "value" key is dropped.
    EXPECT_EQ(resource.methods[3].requests[0].body, "[\n  1\n]");
    EXPECT_EQ(resource.methods[4].requests[0].mediaType, "");                  // DELETE
    EXPECT_EQ(resource.methods[5].requests[0].mediaType, "");                  // HEAD
    EXPECT_EQ(resource.methods[6].requests[0].mediaType, "application/json");  // OPTIONS
    EXPECT_EQ(imported.shortenedBodies, 0u);
}

TEST(OpenApiImport, SwaggerBodiesAndCycles) {
    // Swagger 2.0 describes a body as a parameter with "in": "body" and its media types under
    // "consumes". The host is given here, so the location passed at the end does not affect the
    // endpoint.
    const auto imported = importText(R"({
      "swagger": "2.0", "info": {"title": ""}, "host": "h.example", "basePath": "/v1/", "schemes": ["http"],
      "consumes": ["application/xml", "application/json"],
      "definitions": {
        "Node": {"type": "object", "properties": {"name": {"type": "string"},
                 "children": {"type": "array", "items": {"$ref": "#/definitions/Node"}}}},
        "A": {"$ref": "#/definitions/B"}, "B": {"$ref": "#/definitions/A"},
        "Given": {"type": "object", "example": {"fixed": true}}},
      "paths": {
        "/nodes": {
          "post": {"parameters": [{"in": "body", "name": "body", "schema": {"$ref": "#/definitions/Node"}}]},
          "put": {"consumes": ["text/xml"], "parameters": [{"in": "body", "name": "b", "schema": {"$ref": "#/definitions/A"}}]},
          "patch": {"parameters": [{"in": "body", "name": "b", "schema": {"$ref": "#/definitions/Given"}},
                                   {"in": "formData", "name": "f"}]},
          "get": {"parameters": [{"$ref": "#/parameters/none"}, {"$ref": "http://elsewhere/p.json"}]}}}})",
                                     "https://docs.example/swagger.json");
    const auto& service = imported.service;
    // A blank title is replaced by a catalogue text. Reading it through the same key keeps the
    // test independent of the current language.
    EXPECT_EQ(service.name, model::text("openapi.unnamed"));
    EXPECT_EQ(service.endpoints, std::vector<std::string>{"http://h.example/v1"});
    const auto& resource = service.resources.at(0);
    ASSERT_EQ(resource.methods.size(), 4u);
    // Index 0 is get although it is written last. Both of its references lead nowhere and leave no
    // parameter behind.
    EXPECT_TRUE(onlyRequest(service, 0, 0).params.empty());
    // The global list names XML first, yet JSON is chosen. For put, the operation's own list
    // replaces the global one, which gives text/xml.
    EXPECT_EQ(onlyRequest(service, 0, 1).mediaType, "application/json");
    EXPECT_EQ(onlyRequest(service, 0, 1).body, "{\n  \"name\": \"string\",\n  \"children\": []\n}");
    EXPECT_EQ(onlyRequest(service, 0, 2).mediaType, "text/xml");
    EXPECT_EQ(onlyRequest(service, 0, 2).body, "");  // the cycle gives an empty schema
    // The example of the schema is taken as it stands, and the form field beside the body does not
    // disturb it.
    EXPECT_EQ(onlyRequest(service, 0, 3).body, "{\n  \"fixed\": true\n}");
}

TEST(OpenApiImport, FailsWithoutOperations) {
    // The descriptions have no importable operation for different reasons: only a TRACE, a list in
    // place of the paths, operations or paths that are no maps, and webhooks without paths.
    const char* descriptions[] = {
        "openapi: 3.0.0\npaths:\n  /a: {trace: {}}\n",
        "openapi: 3.0.0\npaths: [1, 2]\n",
        "openapi: 3.0.0\npaths:\n  /a: {get: [1]}\n  /b: text\n",
        "openapi: 3.1.0\nwebhooks: {x: {post: {}}}\n",
    };
    for (const char* text : descriptions) {
        const auto imported = rest::importOpenApi(parse(text).root(), "/tmp/a.yaml");
        ASSERT_FALSE(imported) << text;
        EXPECT_EQ(imported.error(), model::text("openapi.noPaths"));
    }
}

TEST(OpenApiImport, ManyPathsAndHugeBodiesStayBounded) {
    std::string text =
        "{\"openapi\": \"3.0.0\", \"components\": {\"schemas\": {\"Wide\": {\"type\": \"object\", "
        "\"properties\": {";
    // The twelve properties share three schemas by p % 3. Those refer to each other in a ring, W0
    // to W1 to W2 and back to W0, so an unlimited sample would grow twelvefold per level without
    // end.
    for (int p = 0; p < 12; ++p)
        text += std::string(p ? "," : "") + "\"p" + std::to_string(p) +
                "\": {\"$ref\": \"#/components/schemas/W" + std::to_string(p % 3) + "\"}";
    text += "}}";
    for (int w = 0; w < 3; ++w) {
        text += ",\"W" + std::to_string(w) + "\": {\"type\": \"object\", \"properties\": {";
        for (int p = 0; p < 12; ++p)
            text += std::string(p ? "," : "") + "\"q" + std::to_string(p) +
                    "\": {\"$ref\": \"#/components/schemas/W" + std::to_string((w + 1) % 3) + "\"}";
        text += "}}";
    }
    text += "}}, \"paths\": {";
    // All paths use the same wide schema, so 20000 bodies compete for one total.
    for (int i = 0; i < 20000; ++i) {
        text += std::string(i ? "," : "") + "\"/items/" + std::to_string(i) +
                "/{id}\": {\"get\": {}, \"post\": " +
                "{\"requestBody\": {\"content\": {\"application/json\": {\"schema\": {\"$ref\": "
                "\"#/components/schemas/Wide\"}}}}}}";
    }
    text += "}}";
    rest::OpenApiLimits limits;
    // This is 8 MiB for the whole import, or about 419 bytes for each of the 20000 POST bodies.
    limits.importBodyBytes = 8u << 20;
    auto imported = rest::importOpenApi(parse(text).root(), "/tmp/big.json", limits);
    ASSERT_TRUE(imported) << imported.error();
    // The limit shortens bodies but drops no path.
    EXPECT_EQ(imported->service.resources.size(), 20000u);
    EXPECT_GT(imported->shortenedBodies, 0u);
    std::size_t bytes = 0;
    for (const auto& resource : imported->service.resources) {
        for (const auto& method : resource.methods) bytes += method.requests[0].body.size();
    }
    // The total may exceed the limit by up to 2 MiB, because bodies that are cut short still take
    // some bytes.
    EXPECT_LT(bytes, (8u << 20) + (2u << 20));
}

TEST(OpenApiImport, CorpusDescriptions) {
#ifndef QUILLMAR_SHARED_DIR
    GTEST_SKIP() << "no shared folder configured";
#else
    const std::filesystem::path corpus = std::filesystem::path(QUILLMAR_SHARED_DIR) / "corpus" / "openapi";
    // The folder can be configured at build time and still be absent at run time, so both cases
    // skip the test and do not fail it.
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "corpus folder missing: " << corpus;
    struct Case {
        const char* file;
        std::size_t resources;  // 0: not an importable description
        const char* firstEndpoint;
    };
    // A zero covers two outcomes. The webhook description is detected but has no paths to import,
    // while the file with "invalid" in its name must already be refused by the detection.
    const Case cases[] = {
        {"oai-v3.0-petstore.yaml", 2, "http://petstore.swagger.io/v1"},
        {"oai-v3.0-uspto.json", 3, "https://developer.uspto.gov/ds-api"},
        {"oai-v2.0-uber.yaml", 5, "https://api.uber.com/v1"},
        {"oai-v3.1-webhook-example.yaml", 0, ""},
        {"swaggerparser-invalid-newer-version.yaml", 0, ""},
    };
    for (const auto& c : cases) {
        std::ifstream in(corpus / c.file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const auto description = rest::detectOpenApi(text.str());
        // The file name decides which outcome is expected. The loop must go on here, since there
        // is no description to read below.
        if (std::string(c.file).find("invalid") != std::string::npos) {
            EXPECT_FALSE(description) << c.file;
            continue;
        }
        ASSERT_TRUE(description) << c.file;
        const auto imported = rest::importOpenApi(description->root(), (corpus / c.file).string());
        if (c.resources == 0) {
            EXPECT_FALSE(imported) << c.file;
            continue;
        }
        ASSERT_TRUE(imported) << c.file << ": " << imported.error();
        EXPECT_EQ(imported->service.resources.size(), c.resources) << c.file;
        // This has to stop the test on an empty list, because calling front() on one is undefined.
        ASSERT_FALSE(imported->service.endpoints.empty()) << c.file;
        EXPECT_EQ(imported->service.endpoints.front(), c.firstEndpoint) << c.file;
    }
#endif
}

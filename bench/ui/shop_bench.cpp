// The shop page rebuilding 50 tiles against making the same 50 tile copies through the UI layer
// alone, with their price, amount and icon set, laid out, the old ones gone at the frame's end.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/process_cpu.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/layout_group.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/layout_sprites.h"
#include "ui/menu/menu_ui.h"
#include "ui/menu/shop_ui.h"

namespace {

using platform::GameObject;
using namespace ui::menu;

// Two benchmarks refill the ruby tab of the shop page with the same 50 products, one through
// ShopUI::SetProducts and one by instantiating the tile description and setting its parts
// directly. Both start from the Menu fixture, which opens that tab and runs a frame first. Each
// pass then rebuilds the layout and steps the world, so a pass begins with the tiles of the one
// before and pays for their removal.
const std::filesystem::path DataDir = NARRIO_UI_DATA;

struct Menu {
  Menu() {
    std::string error;
    platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error);
    ui::RegisterLayoutKinds();
    file = platform::ui::LayoutFile::Load(DataDir / "menu.json", error);
    GameObject* eye = world.CreateObject("Camera");
    eye->Local().position = {0.0f, 0.0f, -10.0f};
    camera = eye->AddComponent<platform::Camera>();
    root = file->Instantiate(world, nullptr, sprites.Source(), error);
    root->GetComponent<platform::ui::Canvas>()->SetCamera(camera);
    menu = root->GetComponent<MenuUI>();
    // This path starts below root, while FindNode further down searches the file and so names
    // "Menu" as well.
    shop = platform::ui::FindByPath(root, "Pages/Shop")->GetComponent<ShopUI>();
    // The tab shown is the one Products() assigns to its entries. It is opened before the first
    // step, so the switch to it is not timed.
    menu->ShowShop(ShopTab::Rubies);
    world.Step(1.0 / 30.0);
  }
  platform::World world;
  ui::LayoutSprites sprites{std::make_shared<ui::BuiltInResourceProvider>(DataDir)};
  std::unique_ptr<platform::ui::LayoutFile> file;
  platform::Camera* camera = nullptr;
  GameObject* root = nullptr;
  MenuUI* menu = nullptr;
  ShopUI* shop = nullptr;
};

// Every product is a ruby one, and the values follow the index: i = 3 gives "$3.99", an amount of
// 40 and the only hot mark. With n of 3 or less none is hot.
std::vector<ShopProduct> Products(int n) {
  std::vector<ShopProduct> products;
  for (int i = 0; i < n; ++i) {
    ShopProduct p;
    p.tab = ShopTab::Rubies;
    p.currency = ShopCurrency::Ruby;
    p.price = "$" + std::to_string(i) + ".99";
    p.amount = 10 * (i + 1);
    p.hot = i == 3;
    p.onBuy = [] {};
    products.push_back(std::move(p));
  }
  return products;
}

void BM_ShopUpdateProducts50(benchmark::State& state) {
  Menu m;
  const std::vector<ShopProduct> products = Products(50);
  auto* content = platform::ui::RectOf(*m.shop->Content());
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    m.shop->SetProducts(products);
    platform::ui::RebuildLayout(*content);
    m.world.Step(1.0 / 30.0);  // the old tiles go at the end of the frame
  }
}
BENCHMARK(BM_ShopUpdateProducts50)->Unit(benchmark::kMillisecond);

// The tiles are made without ShopUI. Only the price and amount of each product are read here, so
// whatever the page does with the tab, currency, hot mark and buy action counts in the other case
// alone.
void BM_InstantiateShopTile50(benchmark::State& state) {
  Menu m;
  GameObject* content = m.shop->Content();
  const nlohmann::json* page = m.file->FindNode("Menu/Pages/Shop");
  const nlohmann::json item = (*page)["components"][0]["rubyItem"];
  const platform::ui::SpriteSource sprites = m.sprites.Source();
  std::string error;
  // The icon is looked up once, ahead of the loop, and the same sprite is given to all 50 tiles,
  // so this lookup is not part of the time.
  const std::optional<platform::Sprite> icon = sprites("images/button.png", error);
  const std::vector<ShopProduct> products = Products(50);
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    for (GameObject* child : std::vector<GameObject*>(content->Children())) {
      // Destroyed tiles remain until the end of the frame, so they are switched off first.
      // Otherwise they would still be active under the content when the new tiles are laid out.
      child->SetActive(false);
      child->Destroy();
    }
    for (const ShopProduct& p : products) {
      GameObject* tile = platform::ui::LayoutFile::InstantiateDescription(item, "tile", "(item)", m.world, content,
                                                                           sprites, true, error);
      platform::ui::FindByPath(tile, "Price")->GetComponent<platform::ui::Label>()->SetText(p.price);
      // The texts run from "10 rubies" on the first tile to "500 rubies" on the last.
      platform::ui::FindByPath(tile, "Info")->GetComponent<platform::ui::Label>()->SetText(
          std::to_string(p.amount) + " rubies");
      platform::ui::FindByPath(tile, "Icon")->GetComponent<platform::ui::Image>()->SetSprite(icon);
    }
    platform::ui::RebuildLayout(*platform::ui::RectOf(*content));
    // Ending the frame removes the tiles destroyed above. Without it they would pile up under the
    // content, and every pass would walk a longer child list.
    m.world.Step(1.0 / 30.0);
  }
}
BENCHMARK(BM_InstantiateShopTile50)->Unit(benchmark::kMillisecond);

}  // namespace
